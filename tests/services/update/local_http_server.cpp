/*
 * Runs the test HTTP server: the constructor binds a loopback socket on a port the system picks,
 * reads that port back and starts one thread. The thread accepts one connection at a time, reads
 * the request head, records its path and User-Agent under the mutex, and answers with the file
 * under the root or a 404. Paths given to cutOffHalfway get the full Content-Length but only half
 * the body. The destructor sets the stop flag, then shuts the listener down to break the thread
 * out of accept before joining it.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// send may write fewer bytes than asked, hence the loop; it gives up without a word on an error or
// a closed peer, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
void sendAll(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Scans the head line by line for a case-sensitive name followed directly by a colon, then strips
// leading spaces and the trailing CR: "User-Agent: TWebUpdate\r" gives "TWebUpdate". Returns empty
// when the header is absent.
std::string headerValue(const std::string& head, const std::string& name) {
    std::istringstream in(head);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == ':') {
            std::string value = line.substr(name.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (!value.empty() && value.back() == '\r') {
                value.pop_back();
            }
            return value;
        }
    }
    return {};
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::filesystem::path root) : m_root(std::move(root)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads the chosen port back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the test HTTP server could not listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // The thread starts only after the socket listens and m_port is set, so url() is usable as
    // soon as the constructor returns.
    m_thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The flag is set before the shutdown so that the loop, woken by a failed accept, exits
    // instead of waiting again.
    m_stopping = true;
    // Wakes the accept() of the server thread.
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// The set is guarded because the server thread reads it while answering.
void LocalHttpServer::cutOffHalfway(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_cutOff.insert(path);
}

// Returns a copy made under the lock, since the server thread keeps appending.
std::vector<std::string> LocalHttpServer::requestedPaths() const {
    std::lock_guard lock(m_mutex);
    return m_paths;
}

std::vector<std::string> LocalHttpServer::userAgents() const {
    std::lock_guard lock(m_mutex);
    return m_agents;
}

void LocalHttpServer::serve() {
    while (!m_stopping) {
        // A failed accept, including the one after shutdown, just goes back to check the stop
        // flag.
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        // The 5-second receive timeout keeps a client that never finishes its head from blocking
        // the thread, and with it the destructor's join, forever.
        timeval timeout{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        answer(connection);
        ::close(connection);
    }
}

void LocalHttpServer::answer(int connection) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line ending the head or until 64 KiB has arrived; any request body is
    // ignored. On a closed or failed read nothing is sent back.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::istringstream requestLine(head);
    std::string method, path;
    // The first two words of the request line, e.g. "GET" and "/files/1".
    requestLine >> method >> path;
    bool cutOff = false;
    {
        std::lock_guard lock(m_mutex);
        m_paths.push_back(path);
        m_agents.push_back(headerValue(head, "User-Agent"));
        cutOff = m_cutOff.count(path) != 0;
    }
    // The leading slash is dropped so the path joins under the root instead of replacing it:
    // "/files/1" becomes root/files/1.
    const auto file = m_root / path.substr(path.empty() ? 0 : 1);
    std::ifstream in(file, std::ios::binary);
    // A non-GET method, any "..", a missing file or a folder all get an empty 404.
    if (method != "GET" || path.find("..") != std::string::npos || !in ||
        std::filesystem::is_directory(file)) {
        sendAll(connection,
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    std::ostringstream body;
    body << in.rdbuf();
    const std::string bytes = body.str();
    sendAll(connection,
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
                std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n");
    // For a cut-off path only the first half is sent, e.g. 5 of 10 announced bytes, and the
    // connection then closes.
    sendAll(connection, cutOff ? bytes.substr(0, bytes.size() / 2) : bytes);
}
