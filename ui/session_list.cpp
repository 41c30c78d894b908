#include "ui/session_list.h"

#include "session/bench_session.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

QString choose_kept_session(QWidget* parent, const std::vector<session::KeptSession>& kept,
                            const QString& current, const QString& other) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Открыть сеанс"));
    auto* list = new QListWidget(&dialog);
    for (const session::KeptSession& k : kept) {
        const QString path = QString::fromStdString(k.path);
        QString line = k.error.empty()
                           ? QString::fromStdString(session::describe(k))
                           : QFileInfo(path).fileName() + QStringLiteral(": не читается");
        if (path == current)
            line += QStringLiteral(" — открыт сейчас");
        else if (k.held_elsewhere)
            line += QStringLiteral(" — открыт в другой копии программы");
        else if (k.error.empty() && k.session.closed)
            line += QStringLiteral(" — закрыт");
        auto* item = new QListWidgetItem(line, list);
        item->setData(Qt::UserRole, path);
        item->setToolTip(k.error.empty() ? QDir::toNativeSeparators(path)
                                         : QString::fromStdString(k.error));
        if (!k.error.empty() || k.held_elsewhere || path == current)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->flags() & Qt::ItemIsEnabled) {
            list->setCurrentRow(i);
            break;
        }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* open = buttons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole);
    QPushButton* file =
        buttons->addButton(QStringLiteral("Другой файл…"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    open->setEnabled(list->currentItem() != nullptr);
    QString chosen;
    QObject::connect(list, &QListWidget::currentItemChanged, open,
                     [open](QListWidgetItem* item) { open->setEnabled(item != nullptr); });
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&](QListWidgetItem* item) {
        chosen = item->data(Qt::UserRole).toString();
        dialog.accept();
    });
    QObject::connect(open, &QPushButton::clicked, &dialog, [&] {
        if (list->currentItem())
            chosen = list->currentItem()->data(Qt::UserRole).toString();
        dialog.accept();
    });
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
    return dialog.exec() == QDialog::Accepted ? chosen : QString();
}

} // namespace qor
