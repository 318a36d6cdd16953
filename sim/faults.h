#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

namespace sim {

// The ways the simulated tool, its board or its line can misbehave.
//
//   NoReply     the tool stays silent; the request is not carried out.
//   WrongCheck  a complete reply whose check value is wrong.
//   Malformed   a reply whose check value is right but whose first character
//               is not "{" (scrambled with the agreed offset, so the PC can
//               still decode it and must resend).
//   BoardAbsent no board behind the tool: every one-wire command answers
//               "NOACK" and changes nothing; the loop carries no current.
//               The tool's own commands still work.
//   SlowReply   the reply starts FaultSettings::slowExtraMs later than usual.
//   StrayBytes  FaultSettings::strayBytes arrive in front of the reply, as a
//               chunk of their own (line noise ahead of the answer).
//   SplitReply  the reply arrives in chunks: FaultSettings::splitAfter bytes,
//               then the rest, or, when splitAfter is 0, chunks of
//               splitChunkBytes (1: byte by byte). Each chunk is handed over
//               separately.
//   PortGone    the adapter was unplugged: the link closes itself and emits
//               portLost, writes and opens fail until the switch is cleared.
//   FlashDropsWrite
//               a worn flash cell: SaveParameters stores everything but the
//               byte at FaultSettings::flashDropAddress, which keeps its old
//               value (the board answers "OK" all the same).
enum class Fault {
    NoReply,
    WrongCheck,
    Malformed,
    BoardAbsent,
    SlowReply,
    StrayBytes,
    SplitReply,
    PortGone,
    FlashDropsWrite,
};

// "no-reply", "wrong-check", "malformed", "board-absent", "slow", "stray",
// "split", "port-gone", "flash-drop".
QString faultName(Fault fault);
std::optional<Fault> faultFromName(const QString &name);
QStringList allFaultNames();

struct FaultSettings {
    int slowExtraMs = 1000;
    QByteArray strayBytes = QByteArrayLiteral("\x00\x55\xAA\x13");
    int splitAfter = 0;
    int splitChunkBytes = 1;
    int flashDropAddress = 0x8D;
};

// The fault switches. Several may be on at once; a per-request hook can add
// one fault to a single request.
class FaultSwitches : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void set(Fault fault, bool on = true);
    void clear(Fault fault) { set(fault, false); }
    void clearAll();
    bool isOn(Fault fault) const { return on_.count(fault) != 0; }

    FaultSettings &settings() { return settings_; }
    const FaultSettings &settings() const { return settings_; }

signals:
    void changed(sim::Fault fault, bool on);

private:
    std::set<Fault> on_;
    FaultSettings settings_;
};

// One request as the tool decoded it, handed to the request hook.
struct Request {
    QString text;         // "OWIWA=240N=3D=1E=2F=3G=4"
    QString keyword;      // "OWIW", "OWIR", "VER", "A_ADP", "W_A_ADL", "POWER_OFF!" …
    int index = 0;        // 0-based among all requests since the hook was installed
    int keywordIndex = 0; // 0-based among requests with the same keyword, same origin
    int key = 0;          // the request's scramble key
};

// What the hook wants done with one request.
struct HookAction {
    // Answer this payload instead of the command's own reply.
    std::optional<QString> payload;
    // Apply this fault to this request only (on top of the switches).
    std::optional<Fault> fault;
    // Carry the command out (write the board, change a meter point …).
    bool execute = true;

    // "Answer ERR to the 22nd OWIW": the board does not take the bytes.
    static HookAction reply(const QString &payload) { return {payload, std::nullopt, false}; }
    // "The read of 0x50 times out": NoReply and BoardAbsent leave the
    // command undone, the other faults let it happen.
    static HookAction withFault(Fault f) { return {std::nullopt, f, f != Fault::NoReply && f != Fault::BoardAbsent}; }
};

// Called for every decoded request before it is carried out. Return
// std::nullopt to let the request run normally. Installing a hook restarts
// the counters of Request::index and Request::keywordIndex, so a test counts
// from the moment it sets the hook:
//
//   sim.setRequestHook([](const sim::Request &r) -> std::optional<sim::HookAction> {
//       if (r.keyword == "OWIW" && r.keywordIndex == 21)
//           return sim::HookAction::reply("ERR");
//       if (r.text.startsWith("OWIRA=80N="))
//           return sim::HookAction::withFault(sim::Fault::NoReply);
//       return std::nullopt;
//   });
using RequestHook = std::function<std::optional<HookAction>(const Request &)>;

} // namespace sim
