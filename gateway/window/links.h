// The web pages the window's links open, and the opener.
#pragma once

#include <QUrl>
#include <string>

namespace zephrix {

/// The citizen-weather network's sign-up page.
QUrl SignUpPageUrl();
/// The station's data page: the callsign without surrounding blanks, percent-encoded, so that
/// nothing typed into the callsign box can change the address beyond the callsign itself.
QUrl DataPageUrl(const std::string& callsign);
/// The publisher's page, until the project has a public home of its own: the README installed
/// with the program's data, or the checkout's own when the program runs from its build tree.
QUrl PublisherPageUrl();

/// Opens `url` in the user's default browser; raises platform::AppError("Couldn't launch default
/// browser") when that fails.
void OpenInBrowser(const QUrl& url);

}  // namespace zephrix
