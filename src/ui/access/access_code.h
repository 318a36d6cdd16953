#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

namespace ui {

// The access code that unlocks the tool-meter frames when it is typed into
// the skin list. It is kept as a salted SHA-256 hash in the settings
// ("meters/accessCodeSalt", "meters/accessCodeHash", hex), never as text.
// When the settings hold none, the factory code applies. Settings that hold
// a malformed hash lock the frames (nothing matches) rather than fall back.
//
// An engineer sets a new code with `vm8kp --set-access-code`, which reads it
// from standard input (see set_access_code.h).
class AccessCode {
public:
    AccessCode(); // from QSettings()
    explicit AccessCode(const QSettings &settings);

    // Exact comparison: letter case and blanks count.
    bool isAccessCode(const QString &text) const;

    // Why a text cannot become the access code; empty when it can. The code
    // must be typable into the skin list and must not be one of its entries,
    // or picking that skin would unlock the frames.
    static QString refusalReason(const QString &code);

    // Replaces the code kept in the settings with a new one under a fresh salt.
    static void store(QSettings &settings, const QString &code);
    static QByteArray digest(const QByteArray &salt, const QString &code);

    static constexpr char kSaltKey[] = "meters/accessCodeSalt";
    static constexpr char kHashKey[] = "meters/accessCodeHash";
    // Far more than anyone types into the list; a longer line is a mistake.
    static constexpr qsizetype kMaxLength = 256;

private:
    void load(const QSettings &settings);

    QByteArray salt_;
    QByteArray hash_;
    bool usable_ = true;
};

} // namespace ui
