#pragma once

#include "ui/access/access_code.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QWidget;

namespace ui {

// Skins: five Qt style sheets of our own that lie beside the program under
// the entry names of the skin list, and the one-line choice file "pifu.csv"
// that carries the operator's pick from one run to the next.
namespace skins {

// "china.she", "vista.she", "qq2009.she", "0020.she", "aero.she", in this order.
const QStringList &entryNames();
bool isEntry(const QString &name);

inline constexpr char kChoiceFileName[] = "pifu.csv";

// The first field of the first record: a double-quoted text without its
// quotes, otherwise the text up to the first comma or line end with the
// blanks around it dropped. Bytes are in the system's 8-bit code page (a
// leading UTF-8 byte order mark is skipped). Nothing there gives nullopt.
std::optional<QString> parseChoice(const QByteArray &content);

// The whole file for a pick: the name between double quotes, then CR LF,
// in the system's 8-bit code page ("aero.she" gives 12 bytes).
QByteArray choiceRecord(const QString &name);

} // namespace skins

// Where the choice file and the skin files live.
//
// The choice file belongs in the program's own directory. Where that
// directory cannot be written (a protected install folder), the choice is
// kept in the user's configuration directory instead, and read from there
// first; the first time that happens, takeNotice() has a message for the
// status bar.
//
// A program installed into a prefix (see data_dirs.h) takes its skins from
// <prefix>/share/vm8kp/skins and keeps the choice in the user's
// configuration directory only: bin/ is shared by all users and belongs to
// the package, even when the one who runs it (root) could write there.
class SkinStore {
public:
    // The running program's store: forProgram() of its directory and the
    // application's configuration directory.
    SkinStore();
    // Skins and choice file in programDir (the choice falling back to configDir).
    SkinStore(QString programDir, QString configDir);

    // The store of a program that runs from programDir: as above when the
    // skins lie beside it (the build tree, a copied folder), the installed
    // layout when they do not but <programDir>/../share/vm8kp/skins exists.
    static SkinStore forProgram(const QString &programDir, const QString &configDir);

    const QString &programDir() const { return programDir_; }
    const QString &configDir() const { return configDir_; }
    // Where applySkin() loads the skin files from.
    const QString &skinDir() const { return skinDir_; }

    // Whether a choice written now would land in the program's directory.
    bool programDirWritable() const;

    // The saved choice, if any file holds one. Missing, empty or unreadable
    // files give nullopt.
    std::optional<QString> readChoice() const;

    enum class WriteResult { ProgramDir, ConfigDir, Failed, NotAnEntry };
    // Rewrites the choice file whole. Only entries of the skin list are
    // ever written; any other text is refused.
    WriteResult writeChoice(const QString &name);

    // Loads the skin file of that entry from the program's directory (the
    // installed skin folder for an installed program) and makes it the
    // application's style sheet. A name outside the list, a
    // missing or unreadable file, or no QApplication: nothing changes and
    // false comes back; a skin already applied stays.
    bool applySkin(const QString &name) const;

    // A message about where the choice went, once per kind and run;
    // empty when there is nothing new to say.
    QString takeNotice();

private:
    std::optional<QString> readChoiceFrom(const QString &dir) const;
    bool writeChoiceTo(const QString &dir, const QString &name) const;

    QString programDir_;
    QString configDir_;
    QString skinDir_;
    // False for an installed program: its choice lives in configDir_ alone.
    bool choiceBesideProgram_ = true;
    QString pendingNotice_;
    bool fallbackNoticeGiven_ = false;
    bool failureNoticeGiven_ = false;
};

// Drives the skin list `ComboBox_pifu`:
// - every text change runs the access-code test; the exact code enables the
//   two tool-meter frames, which then stay enabled for the run;
// - a pick of an entry (chosen from the list, or restored at start-up)
//   applies that skin and rewrites the choice file.
// The box is made editable, without a completer (it would turn typed text
// into entry names) and without adding typed texts to the list.
class SkinSelector : public QObject {
    Q_OBJECT
public:
    SkinSelector(QComboBox *box, QWidget *meterFrame0, QWidget *meterFrame1, QObject *parent = nullptr);
    SkinSelector(QComboBox *box, QWidget *meterFrame0, QWidget *meterFrame1, SkinStore store, AccessCode code,
                 QObject *parent = nullptr);

    // The start-up step: fills the list in order, then restores the saved
    // choice. A saved entry is selected and handled as a pick; any other
    // saved text is only shown. Without a saved choice the box stays empty.
    void startup();

    // Applies and stores an entry as if the operator had picked it.
    void pick(const QString &name);

    // The skin last applied in this run (empty: none).
    QString appliedSkin() const { return appliedSkin_; }
    SkinStore &store() { return store_; }

signals:
    // A one-time message for the status bar (where the choice is kept).
    void statusMessage(const QString &text);
    void skinApplied(const QString &name);

private:
    void onTextChanged(const QString &text);
    void onActivated(int index);

    QPointer<QComboBox> box_;
    QPointer<QWidget> frame0_;
    QPointer<QWidget> frame1_;
    SkinStore store_;
    AccessCode code_;
    QString appliedSkin_;
};

} // namespace ui
