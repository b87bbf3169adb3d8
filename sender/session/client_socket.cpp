/*
 * Builds the error texts that socket failures raise, worded as Windows socket libraries word them,
 * with Winsock numbers.
 */
#include "sender/session/client_socket.h"

namespace tolvane {

std::string SocketErrorMessage(const std::string& text, int code, const std::string& api) {
    return "Windows socket error: " + text + " (" + std::to_string(code) + "), on API '" + api +
           "'";
}

std::string AsyncSocketErrorMessage(int code) {
    return "Asynchronous socket error " + std::to_string(code);
}

}  // namespace tolvane
