#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace ui {

// The access code that unlocks the tool-meter frames when it is typed into
// the skin list. It is kept as an Argon2id hash (libsodium's
// crypto_pwhash_str, with its own salt and costs) in the settings
// ("meters/accessCodeArgon2id"), never as text.
//
// Hashes kept by earlier versions (a salt and SHA-256(salt + code),
// "meters/accessCodeSalt" and "meters/accessCodeHash", hex) still verify;
// the first time one does, the code is hashed again with Argon2id into the
// settings it was read from and the old keys are removed.
//
// When the settings hold no code, the factory's code applies: its hash is
// no part of the program but a settings file installed beside it
// (factory.conf, same keys; see factoryFile()); without that file no code
// unlocks the frames. Settings that hold a malformed hash lock the frames
// (nothing matches) rather than fall back.
//
// An engineer sets a new code with `vm8kp --set-access-code`, which asks
// for the current code first (see set_access_code.h).
class AccessCode {
public:
    AccessCode(); // from QSettings()
    explicit AccessCode(const QSettings &settings);

    // Exact comparison: letter case and blanks count. A match against a hash
    // of an earlier version rehashes the code with Argon2id (see above).
    bool isAccessCode(const QString &text) const;
    // Whether any code can unlock the frames (one is set, or the factory's).
    bool hasCode() const { return kind_ != Kind::None; }

    // Why a text cannot become the access code; empty when it can. The code
    // must be typable into the skin list and must not be one of its entries,
    // or picking that skin would unlock the frames.
    static QString refusalReason(const QString &code);

    // Replaces the code kept in the settings with a new Argon2id hash and
    // removes hashes of earlier versions. False (nothing changed) when the
    // hash could not be made (out of memory).
    static bool store(QSettings &settings, const QString &code);

    // The factory's settings file: factory.conf beside the program, else in
    // share/vm8kp of its installation; empty when there is none.
    static QString factoryFile();

    static constexpr char kArgon2Key[] = "meters/accessCodeArgon2id";
    // The keys of earlier versions (and of the factory's file).
    static constexpr char kSaltKey[] = "meters/accessCodeSalt";
    static constexpr char kHashKey[] = "meters/accessCodeHash";
    // Far more than anyone types into the list; a longer line is a mistake.
    static constexpr qsizetype kMaxLength = 256;

private:
    enum class Kind { None, Argon2, Legacy, Locked };
    void load(const QSettings &settings);
    bool loadLegacy(const QSettings &settings);
    void upgrade(const QString &code) const;

    Kind kind_ = Kind::None;
    QByteArray argon2_;
    QByteArray salt_;
    QByteArray hash_;
    // The settings the code came from, where an upgrade is written.
    QString settingsFile_;
    QSettings::Format settingsFormat_ = QSettings::NativeFormat;
};

} // namespace ui
