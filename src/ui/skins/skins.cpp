/*
 * Reads, writes and applies the operator's skin choice. The skins functions fix the five entries
 * and the one-record format of the choice file. SkinStore decides which directories the choice and
 * the skin files use, and turns write failures into one-time notices. SkinSelector connects a
 * combo box to the store: startup() fills the list and picks a saved entry, and each pick applies
 * the style sheet, writes the choice back and forwards any notice as statusMessage. Text typed
 * into the editable box is tested against AccessCode, which can enable two frames.
 */
#include "ui/skins/skins.h"

#include "ui/language/tr.h"
#include "ui/window/data_dirs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

// With QtWarningMsg as the default threshold, the qCInfo lines below stay silent unless logging
// rules enable them.
Q_LOGGING_CATEGORY(lcSkins, "vm8kp.skins", QtWarningMsg)

// The skins' drop-down arrows live in a resource of this static library,
// which the linker keeps only when something asks for it by name (and
// from outside any namespace: the name is declared where it is asked for).
static void initSkinResources()
{
    Q_INIT_RESOURCE(skins);
}

namespace ui {

namespace {

// Only the first record matters; a larger file is not ours to read whole.
constexpr qint64 kChoiceReadLimit = 64 * 1024;
// Our skins are a few kilobytes; anything this large is not a skin.
constexpr qint64 kSkinReadLimit = 4 * 1024 * 1024;

// Only space and tab are skipped before the first field. The unquoted branch trims any other
// whitespace afterwards.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString choicePath(const QString &dir)
{
    // The file name constant is plain ASCII, so decoding it as Latin-1 is exact.
    return QDir(dir).filePath(QString::fromLatin1(skins::kChoiceFileName));
}

} // namespace

namespace skins {

const QStringList &entryNames()
{
    // This order is the order of the combo list. isEntry compares with QStringList::contains,
    // which is exact and case-sensitive, so "Aero.she" is not an entry.
    static const QStringList names{QStringLiteral("china.she"), QStringLiteral("vista.she"),
                                   QStringLiteral("qq2009.she"), QStringLiteral("0020.she"),
                                   QStringLiteral("aero.she")};
    return names;
}

bool isEntry(const QString &name)
{
    return entryNames().contains(name);
}

std::optional<QString> parseChoice(const QByteArray &content)
{
    // The byte order mark is removed before decoding so that it cannot become part of the first
    // field.
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Decoded with the system's 8-bit code page, the same one choiceRecord encodes with, so a
    // written name reads back unchanged.
    const QString text = QString::fromLocal8Bit(bytes);

    // The first CR or LF ends the record. A text with no line break is one whole record.
    qsizetype lineEnd = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lineEnd = i;
            break;
        }
    }
    const QString line = text.left(lineEnd);

    qsizetype start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;

    QString field;
    // A quoted field runs to the next quote and is not trimmed; with no closing quote, it runs to
    // the end of the line. For example, "aero.she",x gives aero.she, while   vista.she , y takes
    // the unquoted branch and gives vista.she.
    if (start < line.size() && line[start] == u'"') {
        const qsizetype close = line.indexOf(u'"', start + 1);
        field = close < 0 ? line.mid(start + 1) : line.mid(start + 1, close - start - 1);
    } else {
        const qsizetype comma = line.indexOf(u',', start);
        field = (comma < 0 ? line.mid(start) : line.mid(start, comma - start)).trimmed();
    }
    // An empty field, as in "" or a blank first line, counts as no choice.
    if (field.isEmpty())
        return std::nullopt;
    return field;
}

QByteArray choiceRecord(const QString &name)
{
    // parseChoice of this record gives the name back, provided the name contains no double quote.
    return '"' + name.toLocal8Bit() + "\"\r\n";
}

} // namespace skins

// ---- SkinStore --------------------------------------------------------------

SkinStore::SkinStore()
    : SkinStore(forProgram(QCoreApplication::applicationDirPath(),
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)))
{
}

// skinDir_ copies programDir_ after programDir_ has been filled. This works because programDir_ is
// declared before skinDir_ in the class.
SkinStore::SkinStore(QString programDir, QString configDir)
    : programDir_(std::move(programDir)),
      configDir_(std::move(configDir)),
      skinDir_(programDir_)
{
}

SkinStore SkinStore::forProgram(const QString &programDir, const QString &configDir)
{
    SkinStore store(programDir, configDir);
    // An installed layout moves only the skin folder and the choice. programDir_ keeps its value,
    // but programDirWritable() now always answers false.
    if (data_dirs::runsInstalled(programDir)) {
        store.skinDir_ = data_dirs::installedDir(programDir, QStringLiteral("skins"));
        store.choiceBesideProgram_ = false;
    }
    return store;
}

bool SkinStore::programDirWritable() const
{
    if (!choiceBesideProgram_)
        return false;
    const QFileInfo dir(programDir_);
    // An empty path, a path that is not a directory, or a directory that cannot be written all
    // rule out the program directory.
    if (programDir_.isEmpty() || !dir.isDir() || !dir.isWritable())
        return false;
    const QFileInfo file(choicePath(programDir_));
    // A missing choice file is acceptable because the directory is writable. An existing one must
    // be a regular file that can be written.
    return !file.exists() || (file.isFile() && file.isWritable());
}

std::optional<QString> SkinStore::readChoiceFrom(const QString &dir) const
{
    if (dir.isEmpty())
        return std::nullopt;
    QFile file(choicePath(dir));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return skins::parseChoice(file.read(kChoiceReadLimit));
}

std::optional<QString> SkinStore::readChoice() const
{
    // While the program directory cannot be written, the configuration directory is read first,
    // and the program directory is still read when that gives nothing. While it can be written,
    // the configuration directory is ignored. An installed program reads only the configuration
    // directory.
    if (!programDirWritable()) {
        if (auto choice = readChoiceFrom(configDir_))
            return choice;
    }
    if (!choiceBesideProgram_)
        return std::nullopt;
    return readChoiceFrom(programDir_);
}

bool SkinStore::writeChoiceTo(const QString &dir, const QString &name) const
{
    QSaveFile file(choicePath(dir));
    // A file we may write in a folder we may not: write it in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray record = skins::choiceRecord(name);
    // A short write discards the pending file, leaving any earlier choice in place. commit()
    // reports failure of the final step as false.
    if (file.write(record) != record.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

SkinStore::WriteResult SkinStore::writeChoice(const QString &name)
{
    // Names outside the list are refused before any directory is touched.
    if (!skins::isEntry(name))
        return WriteResult::NotAnEntry;
    // A failed write in the program directory does not end the attempt: it falls through to the
    // configuration directory.
    if (programDirWritable() && writeChoiceTo(programDir_, name))
        return WriteResult::ProgramDir;
    // mkpath creates any missing parents and also succeeds when the directory already exists.
    if (!configDir_.isEmpty() && QDir().mkpath(configDir_) && writeChoiceTo(configDir_, name)) {
        // An installed program always keeps the choice there: nothing to tell.
        if (choiceBesideProgram_ && !fallbackNoticeGiven_) {
            // Each kind of notice is set at most once per store. A notice not yet taken is
            // overwritten by the later one.
            fallbackNoticeGiven_ = true;
            pendingNotice_ = ui::Tr::tr("程序目录不可写，换肤选择保存在用户配置目录。");
        }
        qCInfo(lcSkins) << "skin choice kept in" << configDir_;
        return WriteResult::ConfigDir;
    }
    // Later failures in the same run are only logged.
    if (!failureNoticeGiven_) {
        failureNoticeGiven_ = true;
        pendingNotice_ = ui::Tr::tr("换肤选择无法保存：程序目录和用户配置目录都不可写。");
    }
    qCWarning(lcSkins) << "skin choice could not be saved in" << programDir_ << "or" << configDir_;
    return WriteResult::Failed;
}

bool SkinStore::applySkin(const QString &name) const
{
    if (!skins::isEntry(name))
        return false;
    // Without a QApplication, for example under a plain QCoreApplication, there is no style sheet
    // to set.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    // A function-local static, so the resources are registered once, on the first applySkin call
    // that gets this far. The comma expression runs the function and yields true.
    static const bool resourcesReady = (initSkinResources(), true);
    Q_UNUSED(resourcesReady);
    QFile file(QDir(skinDir_).filePath(name));
    // The size is checked before anything is read, so a file over 4 MiB is never loaded. Both this
    // refusal and an open failure are only logged, and the current sheet stays.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kSkinReadLimit) {
        qCInfo(lcSkins) << "skin file not applied:" << file.fileName();
        return false;
    }
    const QByteArray sheet = file.readAll();
    // A read error also leaves the application's current sheet in place.
    if (file.error() != QFileDevice::NoError)
        return false;
    // Skin files are decoded as UTF-8, unlike the choice file, which uses the local code page.
    app->setStyleSheet(QString::fromUtf8(sheet));
    qCInfo(lcSkins) << "skin applied:" << file.fileName();
    return true;
}

QString SkinStore::takeNotice()
{
    // The notice is returned and cleared in one step, so a second call returns an empty string
    // until a new notice is set.
    return std::exchange(pendingNotice_, QString());
}

// ---- SkinSelector -----------------------------------------------------------

SkinSelector::SkinSelector(QComboBox *box, QWidget *meterFrame0, QWidget *meterFrame1, QObject *parent)
    : SkinSelector(box, meterFrame0, meterFrame1, SkinStore(), AccessCode(), parent)
{
}

SkinSelector::SkinSelector(QComboBox *box, QWidget *meterFrame0, QWidget *meterFrame1, SkinStore store, AccessCode code,
                           QObject *parent)
    : QObject(parent),
      box_(box),
      frame0_(meterFrame0),
      frame1_(meterFrame1),
      store_(std::move(store)),
      code_(std::move(code))
{
    // Without a box, nothing is wired, and startup() and onActivated do nothing.
    if (!box_)
        return;
    box_->setEditable(true);
    box_->setInsertPolicy(QComboBox::NoInsert);
    box_->setCompleter(nullptr);
    // currentTextChanged fires for typed text and for selections alike. activated fires only for
    // the operator's own choice, not for setCurrentIndex, which is why startup() calls pick
    // itself.
    connect(box_, &QComboBox::currentTextChanged, this, &SkinSelector::onTextChanged);
    connect(box_, &QComboBox::activated, this, &SkinSelector::onActivated);
}

void SkinSelector::startup()
{
    if (!box_)
        return;
    {
        // Filling the list is not a text change of the operator's.
        const QSignalBlocker blocker(box_);
        box_->clear();
        box_->addItems(skins::entryNames());
        // Index -1 with empty edit text leaves the box blank until a saved choice is restored.
        box_->setCurrentIndex(-1);
        box_->setEditText(QString());
    }
    const std::optional<QString> choice = store_.readChoice();
    if (!choice)
        return;
    // Exact and case-sensitive, the same rule isEntry applies.
    const int index = box_->findText(*choice, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        // This change is not blocked, so onTextChanged runs the access test on the entry name.
        // activated does not fire, hence the explicit pick.
        box_->setCurrentIndex(index);
        pick(*choice);
    } else {
        // Saved text that is not an entry is only shown. It is neither applied nor written back.
        box_->setEditText(*choice);
    }
}

void SkinSelector::pick(const QString &name)
{
    if (!skins::isEntry(name))
        return;
    // appliedSkin_ and skinApplied change only when the sheet was really set. A failed apply keeps
    // the previous skin's name.
    if (store_.applySkin(name)) {
        appliedSkin_ = name;
        emit skinApplied(name);
    }
    // Stored even when the skin file could not be applied: the choice is
    // the operator's, the file beside the program may come back.
    store_.writeChoice(name);
    // Taken right after the write, so a fallback or failure notice from this pick is emitted
    // immediately.
    const QString notice = store_.takeNotice();
    if (!notice.isEmpty())
        emit statusMessage(notice);
}

void SkinSelector::onTextChanged(const QString &text)
{
    // Frames are only ever enabled here, never disabled, so once the code has been typed they stay
    // enabled.
    if (!code_.isAccessCode(text))
        return;
    if (frame0_)
        frame0_->setEnabled(true);
    if (frame1_)
        frame1_->setEnabled(true);
}

void SkinSelector::onActivated(int index)
{
    // -1, which activated can report for an empty list, is ignored.
    if (box_ && index >= 0)
        pick(box_->itemText(index));
}

} // namespace ui
