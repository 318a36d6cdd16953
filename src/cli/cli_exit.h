#pragma once

// vm8kp-cli's exit status, one rule for every command.
enum CliExit {
    kExitDone = 0,    // done: passed, the same, written and read back
    kExitBoard = 1,   // the board failed a tolerance or differs
    kExitUsage = 2,   // wrong usage: nothing was sent
    kExitNotDone = 3, // could not be completed: tool, port, board, records store
};
