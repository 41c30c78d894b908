/*
 * Runs the modal dialog in which a person picks a kept session, and returns the pick as a string.
 * A list model turns the sessions into rows and reads each file through one accessor, so that
 * text, tooltip and flags rest on the same data. The dialog starts on the first row that can be
 * opened; its slots write one local string and then accept, and the caller tells a path, `other`
 * and an empty string (cancelled) apart.
 */
#include "ui/session_list.h"

#include "session/bench_session.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// The kept sessions as the list's rows, each file read when its row is first asked for: the
// list shows a screenful, and a folder of a year's boards opens at once.
class KeptRows : public QAbstractListModel {
public:
    KeptRows(std::vector<session::KeptSession> kept, QString current, QObject* parent)
        : QAbstractListModel(parent), kept_(std::move(kept)), current_(std::move(current)) {}

    int rowCount(const QModelIndex& parent) const override {
        // Only the root has rows; a list row answers 0, or it would seem to have children.
        return parent.isValid() ? 0 : int(kept_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const session::KeptSession& k = at(index.row());
        const QString path = QString::fromStdString(k.path);
        switch (role) {
        case Qt::DisplayRole: {
            QString line = k.error.empty()
                               ? QString::fromStdString(session::describe(k))
                               : QFileInfo(path).fileName() + QStringLiteral(": не читается");
            // At most one note is added, and the first match wins: this window's own session is
            // named as such even if held_elsewhere is set too.
            if (path == current_)
                line += QStringLiteral(" — открыт сейчас");
            else if (k.held_elsewhere)
                line += QStringLiteral(" — открыт в другой копии программы");
            else if (k.error.empty() && k.session.closed)
                line += QStringLiteral(" — закрыт");
            return line;
        }
        case Qt::ToolTipRole:
            return k.error.empty() ? QDir::toNativeSeparators(path)
                                   : QString::fromStdString(k.error);
        case Qt::UserRole:
            return path;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        const session::KeptSession& k = at(index.row());
        // Rows that fail this stay in the list without ItemIsEnabled, so the person sees why they
        // cannot be picked.
        const bool can_open =
            k.error.empty() && !k.held_elsewhere && QString::fromStdString(k.path) != current_;
        return can_open ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::ItemIsSelectable;
    }

private:
    // Rows are reached only through here, because error, held_elsewhere and session mean something
    // only after read_kept. It fills the entry in place, hence the mutable vector behind const
    // methods.
    const session::KeptSession& at(int row) const {
        session::KeptSession& k = kept_[std::size_t(row)];
        session::read_kept(k);
        return k;
    }

    mutable std::vector<session::KeptSession> kept_;
    QString current_;
};

} // namespace

QString choose_kept_session(QWidget* parent, const std::vector<session::KeptSession>& kept,
                            const QString& current, const QString& other) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Открыть сеанс"));
    auto* rows = new KeptRows(kept, current, &dialog);
    auto* list = new QListView(&dialog);
    // One row's height for all: the view asks only for the rows it shows.
    list->setUniformItemSizes(true);
    list->setModel(rows);
    // flags() reads the file of each row it passes: with the current session in row 0 and a good
    // one in row 1, two files are read before the dialog opens.
    for (int i = 0; i < rows->rowCount({}); ++i)
        if (rows->flags(rows->index(i)) & Qt::ItemIsEnabled) {
            list->setCurrentIndex(rows->index(i));
            break;
        }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* open = buttons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole);
    QPushButton* file =
        buttons->addButton(QStringLiteral("Другой файл…"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Set by hand, as the first row was chosen before the signal below was connected.
    open->setEnabled(list->currentIndex().isValid());
    QString chosen;
    // The selection model comes with setModel, so this has to follow it.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, open,
                     [open](const QModelIndex& now) { open->setEnabled(now.isValid()); });
    QObject::connect(list, &QListView::activated, &dialog, [&](const QModelIndex& index) {
        chosen = index.data(Qt::UserRole).toString();
        dialog.accept();
    });
    QObject::connect(open, &QPushButton::clicked, &dialog, [&] {
        if (list->currentIndex().isValid())
            chosen = list->currentIndex().data(Qt::UserRole).toString();
        dialog.accept();
    });
    // An ActionRole button makes the box emit neither accepted nor rejected, so its own click
    // closes the dialog.
    QObject::connect(file, &QPushButton::clicked, &dialog, [&] {
        chosen = other;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Сеансы, сохраненные программой:"), &dialog));
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(560, 320);
    // exec() returns only once the dialog is closed, so the locals the slots hold by reference are
    // still alive when they run.
    return dialog.exec() == QDialog::Accepted ? chosen : QString();
}

} // namespace qor
