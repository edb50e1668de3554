// Which addresses a transfer takes and how it asks for them.
#include <gtest/gtest.h>

#include <string>

#include "host/Host_Http.h"

TEST(Host_Http_Address, AddressesAreCheckedAndThePlainSchemeOnPort443GoesSecure) {
    struct Case {
        std::string url;
        bool taken;
        std::string asked;
    };
    const Case cases[] = {
        {"http://example.com:8080/a/b?x=1&y=2", true, "http://example.com:8080/a/b?x=1&y=2"},
        {"http://example.com:443/p", true, "https://example.com:443/p"},
        {"https://127.0.0.1/", true, "https://127.0.0.1/"},
        {"ftp://example.com/", false, ""},
        {"file:///etc/passwd", false, ""},
        {"http://exa mple.com/", false, ""},
        {"http://example.com/a\r\nX-Injected: 1", false, ""},
        {"http://[::1/", false, ""},
        {"http://example.com/" + std::string(2030, 'a'), false, ""},
        {"http://example.com/" + std::string(2000, 'a'), true, "http://example.com/" + std::string(2000, 'a')},
        // A host of percent-encoded digits reads as a number only once it is decoded: the address
        // asked for is the one a further check leaves alone.
        {"http:/%3443", true, "http://0.0.1.187/"},
        {"http://%31%32%37.1:8080/x", true, "http://127.0.0.1:8080/x"},
    };
    for (const Case& c : cases) {
        std::string asked;
        std::string why;
        EXPECT_EQ(Host_Http_CheckAddress(c.url, &asked, &why), c.taken) << c.url.substr(0, 60);
        if (c.taken) {
            EXPECT_EQ(asked, c.asked);
            // Checking what is asked for changes nothing.
            std::string again;
            EXPECT_TRUE(Host_Http_CheckAddress(asked, &again, &why)) << asked.substr(0, 60);
            EXPECT_EQ(again, asked);
        } else
            EXPECT_FALSE(why.empty()) << c.url.substr(0, 60);
    }
}
