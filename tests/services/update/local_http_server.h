#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, serving the files under a folder
// for GET, one connection at a time, on a thread of its own.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::filesystem::path root);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;
    // The file at path is announced whole but the connection is closed after half of it.
    void cutOffHalfway(const std::string& path);
    std::vector<std::string> requestedPaths() const;
    std::vector<std::string> userAgents() const;

private:
    void serve();
    void answer(int connection);

    std::filesystem::path m_root;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::set<std::string> m_cutOff;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_agents;
    std::thread m_thread;
};
