/*
 * Splits bytes read from one descriptor into newline-ended lines, keeping what follows a line end
 * buffered for the next readLine call, and writes each line whole to the other descriptor,
 * retrying interrupted and partial writes.
 */
#include "storage/protocol/line_channel.h"

#include <unistd.h>

#include <cerrno>

#include "storage/protocol/disk_protocol.h"

namespace calvora::storage::protocol {

LineChannel::LineChannel(int readFd, int writeFd) : m_readFd(readFd), m_writeFd(writeFd) {}

std::optional<LineChannel::Line> LineChannel::readLine() {
    Line line;
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            if (!line.tooLong) {
                line.text = m_buffer.substr(0, end);
                // A line of exactly kMaxLineBytes bytes passes; one byte more is refused with its
                // text cleared.
                line.tooLong = end > kMaxLineBytes;
                if (line.tooLong) {
                    line.text.clear();
                }
            }
            m_buffer.erase(0, end + 1);
            return line;
        }
        // Bytes past the limit keep being discarded until a newline ends the line, which then
        // comes back marked too long with empty text.
        if (m_buffer.size() > kMaxLineBytes) {
            // Keeps reading to the line's end, but nothing of it.
            line.tooLong = true;
            m_buffer.clear();
        }
        if (m_ended) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t n = ::read(m_readFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of input or a failed read ends the channel; buffered bytes without a line end are
        // never returned.
        if (n <= 0) {
            m_ended = true;
            continue;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool LineChannel::writeLine(const std::string& line) {
    const std::string text = line + '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(m_writeFd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace calvora::storage::protocol
