#include "gateway/window/links.h"

#include <QDesktopServices>

#include "gateway/core/addresses.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace zephrix {

const char kPublisherPage[] = GATEWAY_PUBLISHER_PAGE;

QUrl SignUpPageUrl() {
    return QUrl(QString::fromLatin1(addresses::kSignUpPage), QUrl::StrictMode);
}

QUrl DataPageUrl(const std::string& callsign) {
    const QByteArray encoded =
        QUrl::toPercentEncoding(QString::fromStdString(platform::Trim(callsign)));
    return QUrl(QString::fromLatin1(addresses::kDataPagePrefix) + QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

QUrl PublisherPageUrl() {
    return QUrl(QString::fromUtf8(kPublisherPage), QUrl::StrictMode);
}

void OpenInBrowser(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) {
        throw platform::AppError("Couldn't launch default browser");
    }
}

}  // namespace zephrix
