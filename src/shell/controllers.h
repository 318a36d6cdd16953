#pragma once

struct AppContext;

// Creates every page's controller on the context (the window and the test
// fixture share this, so tests drive the very handlers the window runs).
// The context's forms, timers, link and board must be set up first.
void createControllers(AppContext &ctx);
