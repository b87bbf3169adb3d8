#include "sender/window/message_box_display.h"

#include <QMessageBox>

#include "sender/core/defaults.h"

namespace tolvane {

void MessageBoxDisplay::showError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle),
                    QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, parent_);
    box.exec();
}

}  // namespace tolvane
