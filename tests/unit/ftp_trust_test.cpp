#include <gtest/gtest.h>

#include "upload/ftp_client.h"
#include "upload/ftp_texts.h"
#include "upload/ftp_trust.h"

namespace yarvelin {
namespace {

struct Base64Case {
    const char* bytes;
    const char* padded;
    const char* bare;
};
class Base64Text : public ::testing::TestWithParam<Base64Case> {};
TEST_P(Base64Text, EncodesAndDecodesBothWays) {
    const Base64Case& c = GetParam();
    EXPECT_EQ(Base64Encode(c.bytes), c.padded);
    EXPECT_EQ(Base64Encode(c.bytes, false), c.bare);
    std::string back;
    ASSERT_TRUE(Base64Decode(c.padded, back));
    EXPECT_EQ(back, c.bytes);
    ASSERT_TRUE(Base64Decode(c.bare, back));
    EXPECT_EQ(back, c.bytes);
}
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Text,
                         ::testing::Values(Base64Case{"", "", ""}, Base64Case{"f", "Zg==", "Zg"},
                                           Base64Case{"fo", "Zm8=", "Zm8"}, Base64Case{"foo", "Zm9v", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg==", "Zm9vYg"},
                                           Base64Case{"fooba", "Zm9vYmE=", "Zm9vYmE"},
                                           Base64Case{"foobar", "Zm9vYmFy", "Zm9vYmFy"}));

TEST(Base64Text, RefusesWhatIsNotBase64) {
    std::string out;
    for (const char* bad : {"Zm9v!", "Z", "Zm9vY===", "Zm 9v"}) {
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
    }
}

TEST(Fingerprints, OpenSshAndColonForms) {
    // SHA-256 of the empty string.
    std::string digest;
    ASSERT_TRUE(Base64Decode("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=", digest));
    EXPECT_EQ(OpenSshFingerprint(digest), "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(ColonHex("\x01\xAB\xff"), "01:AB:FF");
    EXPECT_EQ(ColonHex(""), "");
}

TEST(Fingerprints, PinsAreTakenWithOrWithoutThePrefix) {
    const std::string pin = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
    EXPECT_EQ(NormalisedPin(pin), pin);
    EXPECT_EQ(NormalisedPin(pin.substr(8)), pin);
    EXPECT_EQ(NormalisedPin("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"), pin);
    EXPECT_EQ(NormalisedPin("sha256//Zm9v"), "");  // not 32 bytes
    EXPECT_EQ(NormalisedPin("AB:CD"), "");
}

struct HintCase {
    int code;
    const char* reply;
    const char* hint;  // part of the sentence; empty: none
};
class FtpErrorHints : public ::testing::TestWithParam<HintCase> {};
TEST_P(FtpErrorHints, SayWhatTheFailureMeans) {
    const std::string hint = FtpErrorHint(GetParam().code, GetParam().reply);
    if (*GetParam().hint == '\0') {
        EXPECT_EQ(hint, "");
    } else {
        EXPECT_NE(hint.find(GetParam().hint), std::string::npos) << hint;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Codes, FtpErrorHints,
    ::testing::Values(
        HintCase{kFtpErrorCannotConnect, "", "refused the connection: check the host and the port"},
        HintCase{kFtpErrorNameNotResolved, "", "host name is unknown"},
        HintCase{kFtpErrorTimeout, "", "did not answer within 60 seconds"},
        HintCase{kFtpErrorLoginFailure, "", "refused the sign-in"},
        HintCase{kFtpErrorConnectionAborted, "", "broke off"},
        HintCase{kFtpErrorNotTrusted, "", "nothing was sent"},
        HintCase{kFtpErrorSecureChannel, "", "offers this protocol on this port"},
        HintCase{kFtpErrorExtended, "530 Login incorrect.\r\n", "refused the sign-in with the words"},
        HintCase{kFtpErrorExtended, "553 Could not create file.\r\n", "refused the file"},
        // SFTP: libcurl's words for the server's status, as for a missing folder
        HintCase{kFtpErrorExtended, "Upload failed: No such file or directory (2/-31)", "refused the file"},
        HintCase{kFtpErrorExtended, "200 OK\r\n", ""}, HintCase{kFtpErrorInternal, "", ""}));

// An SSH key blob: the type name and one more string, as the wire format writes them.
std::string SshString(const std::string& s) {
    const auto n = static_cast<std::uint32_t>(s.size());
    return std::string{char(n >> 24), char(n >> 16 & 0xFF), char(n >> 8 & 0xFF), char(n & 0xFF)} + s;
}
std::string KeyBlob(const std::string& type, char fill) {
    return SshString(type) + SshString(std::string(32, fill));
}

struct KnownHostCase {
    const char* name;
    std::uint16_t port;
    char key;  // the server's ed25519 key: 'A', 'B', ...
    KnownHostMatch match;
    char knownKey;  // Changed: the key on record
};
class KnownHosts : public ::testing::TestWithParam<KnownHostCase> {};
TEST_P(KnownHosts, FollowOpenSshNamingOfPorts) {
    const auto line = [](const std::string& hosts, const std::string& type, char key) {
        return hosts + " " + type + " " + Base64Encode(KeyBlob(type, key)) + "\n";
    };
    const std::string file = "# comment\n" + line("shop.example,10.0.0.5", "ssh-ed25519", 'A') +
                             line("[shop.example]:2222", "ssh-ed25519", 'B') +
                             line("[shop.example]:2224", "ssh-rsa", 'R') +
                             line("legacy.example", "ssh-ed25519", 'L') +
                             line("*.wild.example,!bad.wild.example", "ssh-ed25519", 'W') +
                             line("|1|salt|hash", "ssh-ed25519", 'H') + "garbage\n";
    const auto hashed = [](const std::string& field, const std::string& name) {
        return field == "|1|salt|hash" && name == "[hashed.example]:2200";
    };
    const KnownHostCase& c = GetParam();
    const KnownHostLookup got = LookUpKnownHost(file, c.name, c.port, KeyBlob("ssh-ed25519", c.key), hashed);
    EXPECT_EQ(got.match, c.match);
    EXPECT_EQ(got.knownKey, c.match == KnownHostMatch::Changed ? KeyBlob("ssh-ed25519", c.knownKey) : "");
}
INSTANTIATE_TEST_SUITE_P(
    Lookups, KnownHosts,
    ::testing::Values(
        // Port 22 goes by the bare name, as files written before always had it.
        KnownHostCase{"shop.example", 22, 'A', KnownHostMatch::Known, 0},
        KnownHostCase{"SHOP.example", 22, 'A', KnownHostMatch::Known, 0},
        KnownHostCase{"10.0.0.5", 22, 'A', KnownHostMatch::Known, 0},
        KnownHostCase{"shop.example", 22, 'B', KnownHostMatch::Changed, 'A'},
        // Other ports go by "[host]:port" only: a bare line never makes another port's key a change.
        KnownHostCase{"shop.example", 2222, 'B', KnownHostMatch::Known, 0},
        KnownHostCase{"shop.example", 2222, 'C', KnownHostMatch::Changed, 'B'},
        KnownHostCase{"shop.example", 2223, 'C', KnownHostMatch::Unknown, 0},
        // A key of another type on record is no change.
        KnownHostCase{"shop.example", 2224, 'C', KnownHostMatch::Unknown, 0},
        // A bare line of an earlier version still vouches for the same key on another port.
        KnownHostCase{"legacy.example", 2222, 'L', KnownHostMatch::Known, 0},
        KnownHostCase{"legacy.example", 2222, 'M', KnownHostMatch::Unknown, 0},
        KnownHostCase{"a.wild.example", 22, 'X', KnownHostMatch::Changed, 'W'},
        KnownHostCase{"bad.wild.example", 22, 'X', KnownHostMatch::Unknown, 0},
        KnownHostCase{"hashed.example", 2200, 'H', KnownHostMatch::Known, 0},
        KnownHostCase{"other.example", 22, 'A', KnownHostMatch::Unknown, 0}));

struct KeyFileCase {
    std::string text;
    const char* type;
};
class PrivateKeyType : public ::testing::TestWithParam<KeyFileCase> {};
TEST_P(PrivateKeyType, IsReadFromTheFile) {
    EXPECT_EQ(SshPrivateKeyType(GetParam().text), GetParam().type);
}
std::string Armoured(const std::string& label, const std::string& der) {
    return "-----BEGIN " + label + "-----\n" + Base64Encode(der).insert(8, "\n") + "\n-----END " + label +
           "-----\n";
}
std::string OpenSshKey(const std::string& type, const std::string& cipher) {
    return Armoured("OPENSSH PRIVATE KEY", std::string("openssh-key-v1\0", 15) + SshString(cipher) +
                                               SshString("bcrypt") + SshString("") +
                                               std::string("\0\0\0\1", 4) + SshString(KeyBlob(type, 'K')) +
                                               SshString("encrypted part"));
}
INSTANTIATE_TEST_SUITE_P(
    Formats, PrivateKeyType,
    ::testing::Values(KeyFileCase{OpenSshKey("ssh-rsa", "none"), "ssh-rsa"},
                      KeyFileCase{OpenSshKey("ssh-rsa", "aes256-ctr"), "ssh-rsa"},
                      KeyFileCase{OpenSshKey("ssh-ed25519", "none"), "ssh-ed25519"},
                      KeyFileCase{OpenSshKey("ecdsa-sha2-nistp256", "none"), "ecdsa-sha2-nistp256"},
                      KeyFileCase{"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n", "ssh-rsa"},
                      KeyFileCase{"not a key", ""}));

}  // namespace
}  // namespace yarvelin
