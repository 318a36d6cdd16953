#pragma once

#include <QByteArray>
#include <QList>

namespace sim {

// How the tool answers one request on the line: the scrambled bytes and how
// they travel. The link (or the pseudo-terminal server) carries it out.
struct ReplyPlan {
    QByteArray bytes;       // the scrambled reply frame; empty: the tool stays silent
    QByteArray strayBefore; // garbage that arrives ahead of the reply, as its own chunk
    QList<int> chunkSizes;  // the reply's chunks in order (their sum is bytes.size())
    int extraDelayMs = 0;   // added to the tool's turnaround

    bool silent() const { return bytes.isEmpty() && strayBefore.isEmpty(); }
    // The reply cut into its chunks.
    QList<QByteArray> chunks() const
    {
        QList<QByteArray> out;
        qsizetype at = 0;
        for (int n : chunkSizes) {
            out << bytes.mid(at, n);
            at += n;
        }
        if (at < bytes.size())
            out << bytes.mid(at);
        return out;
    }
};

} // namespace sim
