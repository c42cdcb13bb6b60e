/*
 * Checks that mailtoAddress builds "mailto:<address>?subject=" followed by the subject,
 * percent-encoded byte by byte.
 */
#include "services/links/mailto_address.h"

#include <gtest/gtest.h>

namespace calvora::services::links {
namespace {

TEST(MailtoAddress, EncodesEveryByteThatWouldChangeTheAddress) {
    struct Case {
        const char* subject;
        const char* encoded;
    };
    // Each UTF-8 byte gets its own escape (á gives %C3%A1), spaces and reserved signs are escaped,
    // -._~ stay as they are, and an empty subject leaves "subject=" empty.
    const Case cases[] = {
        {"Calvora", "Calvora"},
        {"Calvora Translation", "Calvora%20Translation"},
        {"Támogatás", "T%C3%A1mogat%C3%A1s"},
        {"Calvora Fordítás", "Calvora%20Ford%C3%ADt%C3%A1s"},
        {"a&b=c?d#e%f+g/h", "a%26b%3Dc%3Fd%23e%25f%2Bg%2Fh"},
        {"-._~", "-._~"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mailtoAddress("info@calvora.example", c.subject),
                  std::string("mailto:info@calvora.example?subject=") + c.encoded)
            << c.subject;
    }
}

}  // namespace
}  // namespace calvora::services::links
