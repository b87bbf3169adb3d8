/*
 * Builds the addresses that the window's links open and parses each in strict mode. It opens a
 * given address in the desktop's browser, and a failure becomes an AppError.
 */
#include "gateway/window/links.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "gateway/core/addresses.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zephrix {

QUrl SignUpPageUrl() {
    return QUrl(QString::fromLatin1(addresses::kSignUpPage), QUrl::StrictMode);
}

QUrl DataPageUrl(const std::string& callsign) {
    // Trimming comes before encoding, so " X/Y " becomes "X%2FY": reserved characters typed in the
    // box are escaped instead of changing the path or query.
    const QByteArray encoded =
        QUrl::toPercentEncoding(QString::fromStdString(platform::Trim(callsign)));
    return QUrl(QString::fromLatin1(addresses::kDataPagePrefix) + QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

QUrl PublisherPageUrl() {
    const QString installed =
        QDir::cleanPath(QDir(QString::fromStdString(platform::ProgramFolder()))
                            .filePath(QStringLiteral(GATEWAY_README_FROM_PROGRAM)));
    const QString checkout = QStringLiteral(GATEWAY_CHECKOUT_README);
    // The installed README is used whenever it exists. The checkout's is used only when the
    // installed one is missing and the build gave a checkout path; with neither, the installed
    // path is returned anyway.
    return QUrl::fromLocalFile(QFileInfo::exists(installed) || checkout.isEmpty() ? installed
                                                                                  : checkout);
}

void OpenInBrowser(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        throw platform::AppError("Couldn't launch default browser");
    }
}

}  // namespace zephrix
