/*
 * Puts a status-bar button on the main window that opens a single history window over the record
 * store. HistoryLauncher is parented to the main window and tracks the history window with a
 * QPointer. The store is either borrowed through setStore or opened from settings by store() the
 * first time it is needed. The window is deleted before the store it reads whenever the store
 * changes or the launcher is destroyed. StatusButton caps its height so the status bar does not
 * grow.
 */
#include "ui/records/history_button.h"

#include "records/record_store.h"
#include "ui/language/language.h"
#include "ui/language/tr.h"
#include "ui/records/history_window.h"

#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

namespace ui {

namespace {

// As tall as a text panel of the status bar in the same font, so that the
// bar does not grow for it at any scale of the window.
class StatusButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override { return limited(QToolButton::sizeHint()); }
    QSize minimumSizeHint() const override { return limited(QToolButton::minimumSizeHint()); }

private:
    QSize limited(QSize size) const
    {
        // Only the height is capped, at the font's line height plus 2, and the width stays
        // QToolButton's. For example, a 16-pixel font cuts a 24-pixel hint to 18.
        size.setHeight(qMin(size.height(), fontMetrics().height() + 2));
        return size;
    }
};

} // namespace

HistoryLauncher::HistoryLauncher(QMainWindow *window) : QObject(window), mainWindow_(window)
{
    setObjectName(QStringLiteral("historyLauncher"));
}

HistoryLauncher::~HistoryLauncher()
{
    // The window reads from the store: it goes first.
    delete window_.data();
}

void HistoryLauncher::setStore(records::RecordStore *store)
{
    if (store == store_)
        return;
    // The old window reads the old store, so it is deleted before the pointer changes. The
    // QPointer then reads null, and the next open() builds a window on the new store. ownStore_ is
    // freed only after the window is gone.
    delete window_.data();
    store_ = store;
    ownStore_.reset();
}

records::RecordStore &HistoryLauncher::store()
{
    // With no store handed in, one is built from the application settings and kept in ownStore_.
    // Later calls return the same store until setStore replaces it.
    if (!store_) {
        QSettings settings;
        ownStore_ = std::make_unique<records::RecordStore>(records::StoreConfig::fromSettings(settings));
        store_ = ownStore_.get();
    }
    return *store_;
}

HistoryWindow *HistoryLauncher::open()
{
    if (window_) {
        window_->refresh();
    } else {
        window_ = new HistoryWindow(store(), mainWindow_);
        // With delete-on-close off, closing only hides the window, so the next open() reuses it
        // and calls refresh instead of building a new one.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->setReferencesOpener(openReferences);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_;
}

HistoryLauncher *installHistoryButton(QMainWindow *window, QStatusBar *bar)
{
    auto *launcher = new HistoryLauncher(window);
    auto *button = new StatusButton(bar);
    button->setObjectName(QStringLiteral("historyButton"));
    language::setText(button, ui::Tr::tr("校准记录"));
    language::setToolTip(button, ui::Tr::tr("查看、导出校准记录和证书"));
    button->setFocusPolicy(Qt::NoFocus);
    bar->addPermanentWidget(button);
    // The function is a friend so it can record the button; the launcher belongs to the main
    // window and the button to the status bar.
    launcher->button_ = button;
    QObject::connect(button, &QToolButton::clicked, launcher, [launcher] { launcher->open(); });
    return launcher;
}

} // namespace ui
