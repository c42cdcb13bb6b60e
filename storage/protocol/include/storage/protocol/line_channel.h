#pragma once

#include <optional>
#include <string>

namespace calvora::storage::protocol {

// Lines over a pair of file descriptors (a pipe each way), none longer than the protocol
// allows. Owns neither descriptor.
class LineChannel {
public:
    LineChannel(int readFd, int writeFd);

    struct Line {
        std::string text;
        bool tooLong = false;  // the line was longer than allowed; its text is dropped
    };
    // The next line without its end; none at the end of input or after a read error.
    std::optional<Line> readLine();
    // Writes the line and its end; false when the other side has gone.
    bool writeLine(const std::string& line);

private:
    int m_readFd;
    int m_writeFd;
    std::string m_buffer;
    bool m_ended = false;
};

}  // namespace calvora::storage::protocol
