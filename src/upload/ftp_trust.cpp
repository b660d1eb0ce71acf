#include "upload/ftp_trust.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace yarvelin {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Reads an SSH wire-format string (32-bit length, then the bytes) at pos.
bool ReadSshString(const std::string& data, std::size_t& pos, std::string& out) {
    if (data.size() < pos + 4) {
        return false;
    }
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length = length << 8 | static_cast<unsigned char>(data[pos + i]);
    }
    pos += 4;
    if (data.size() - pos < length) {
        return false;
    }
    out = data.substr(pos, length);
    pos += length;
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// OpenSSH's host patterns: "*" any run of characters, "?" any one.
bool GlobMatches(const char* pattern, const char* name) {
    for (; *pattern != '\0'; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (GlobMatches(pattern + 1, rest)) {
                    return true;
                }
                if (*rest == '\0') {
                    return false;
                }
            }
        }
        if (*name == '\0' || (*pattern != '?' && *pattern != *name)) {
            return false;
        }
    }
    return *name == '\0';
}

// Whether a line's comma-separated host field names the server; a negated pattern that matches rules the
// line out.
bool HostFieldNames(const std::string& field, const std::string& name, const HashedHostMatcher& hashed) {
    if (field.rfind("|1|", 0) == 0) {
        return hashed && hashed(field, name);
    }
    bool named = false;
    std::stringstream patterns(field);
    std::string pattern;
    while (std::getline(patterns, pattern, ',')) {
        const bool negated = !pattern.empty() && pattern[0] == '!';
        if (GlobMatches(Lower(negated ? pattern.substr(1) : pattern).c_str(), name.c_str())) {
            if (negated) {
                return false;
            }
            named = true;
        }
    }
    return named;
}

}  // namespace

std::string Base64Encode(const std::string& bytes, bool pad) {
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += kBase64[v >> 6 & 63];
        out += kBase64[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        if (rest == 2) {
            out += kBase64[v >> 6 & 63];
        }
        if (pad) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
    bytes.clear();
    unsigned buffer = 0;
    int bits = 0;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') {
        --end;
    }
    if (text.size() - end > 2) {
        return false;
    }
    for (std::size_t i = 0; i < end; ++i) {
        const int v = Base64Value(text[i]);
        if (v < 0) {
            return false;
        }
        buffer = (buffer << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(buffer >> bits & 0xFF);
        }
    }
    // A lone sixth of a byte cannot end valid base64.
    return bits < 6;
}

std::string OpenSshFingerprint(const std::string& sha256) {
    return "SHA256:" + Base64Encode(sha256, false);
}

std::string ColonHex(const std::string& digest) {
    std::string out;
    for (unsigned char c : digest) {
        char part[4];
        std::snprintf(part, sizeof part, out.empty() ? "%02X" : ":%02X", c);
        out += part;
    }
    return out;
}

std::string NormalisedPin(const std::string& text) {
    std::string value = text;
    if (value.rfind("sha256//", 0) == 0) {
        value = value.substr(8);
    }
    std::string digest;
    if (!Base64Decode(value, digest) || digest.size() != 32) {
        return {};
    }
    return "sha256//" + Base64Encode(digest);
}

std::string KnownHostName(const std::string& host, std::uint16_t port) {
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

std::string SshKeyBlobType(const std::string& blob) {
    std::size_t pos = 0;
    std::string type;
    return ReadSshString(blob, pos, type) ? type : std::string();
}

KnownHostLookup LookUpKnownHost(const std::string& knownHosts, const std::string& host, std::uint16_t port,
                                const std::string& keyBlob, const HashedHostMatcher& hashed) {
    const std::string name = Lower(KnownHostName(host, port));
    const std::string bareName = Lower(host);
    const std::string type = SshKeyBlobType(keyBlob);
    std::vector<std::string> forName;
    bool bareMatch = false;
    std::stringstream lines(knownHosts);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string hosts, keyType, keyText;
        if (!(fields >> hosts >> keyType >> keyText) || hosts[0] == '#' || hosts[0] == '@') {
            continue;  // comments, and the certificate-authority and revocation markers this program ignores
        }
        std::string key;
        if (!Base64Decode(keyText, key) || SshKeyBlobType(key) != type) {
            continue;
        }
        if (HostFieldNames(hosts, name, hashed)) {
            forName.push_back(key);
        } else if (port != 22 && HostFieldNames(hosts, bareName, hashed) && key == keyBlob) {
            bareMatch = true;
        }
    }
    for (const std::string& key : forName) {
        if (key == keyBlob) {
            return {KnownHostMatch::Known, {}};
        }
    }
    if (!forName.empty()) {
        return {KnownHostMatch::Changed, forName.front()};
    }
    // Earlier versions of this program kept the key of every port under the bare host name: such a line
    // still vouches for the same key, but a different key there is another server's, not a change.
    return {bareMatch ? KnownHostMatch::Known : KnownHostMatch::Unknown, {}};
}

std::string KnownHostsLine(const std::string& host, std::uint16_t port, const std::string& keyBlob) {
    return KnownHostName(host, port) + " " + SshKeyBlobType(keyBlob) + " " + Base64Encode(keyBlob) + "\n";
}

std::string SshPrivateKeyType(const std::string& keyFile) {
    if (keyFile.find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos) {
        return "ssh-rsa";
    }
    // OpenSSH's own format names the public key in the clear, also when the private part is encrypted.
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const std::size_t start = keyFile.find(begin);
    const std::size_t end = keyFile.find("-----END OPENSSH PRIVATE KEY-----");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return {};
    }
    std::string text, der, cipher, kdf, kdfOptions, publicKey;
    for (std::size_t i = start + begin.size(); i < end; ++i) {
        if (!std::isspace(static_cast<unsigned char>(keyFile[i]))) {
            text += keyFile[i];
        }
    }
    const std::string magic("openssh-key-v1\0", 15);
    std::size_t pos = magic.size();
    // Cipher, key derivation and its options, the number of keys, then the first public key.
    if (!Base64Decode(text, der) || der.compare(0, magic.size(), magic) != 0 ||
        !ReadSshString(der, pos, cipher) || !ReadSshString(der, pos, kdf) ||
        !ReadSshString(der, pos, kdfOptions) || der.size() < pos + 4) {
        return {};
    }
    pos += 4;
    return ReadSshString(der, pos, publicKey) ? SshKeyBlobType(publicKey) : std::string();
}

std::string HostKeyQuestionText(const HostKeyQuestion& q) {
    return "The server " + q.host +
           " is not known yet, so this program cannot tell whether it is the server you mean.\n\n"
           "Its " +
           q.keyType + " host key fingerprint is\n" + q.fingerprint +
           "\n\nCompare it with the fingerprint your provider gives. Do you trust this server and want to "
           "connect?\nYes keeps the key in " +
           q.knownHostsFile + " and connects.";
}

std::string HostKeyChangedText(const HostKeyQuestion& q) {
    return "WARNING: the host key of the server " + q.host +
           " has changed.\n\nThe key on record: " + q.oldFingerprint + "\nThe " + q.keyType +
           " key the server shows now: " + q.fingerprint +
           "\n\nSomeone could be intercepting the connection, or the server's key was replaced. The "
           "connection "
           "was refused and nothing was sent.\nIf your provider confirms the new key, remove the line for " +
           q.host + " from\n" + q.knownHostsFile + "\nand upload again.";
}

std::string CertificateQuestionText(const CertificateQuestion& q) {
    return "The certificate of the server " + q.server + " could not be verified" +
           (q.problem.empty() ? std::string() : ": " + q.problem) + "\n\nSubject: " + q.subject +
           "\nIssuer: " + q.issuer + "\nValid from: " + q.validFrom + "\nValid until: " + q.validUntil +
           "\nSHA256 fingerprint: " + q.fingerprint +
           "\n\nDo you trust this certificate for this server? Yes remembers it; should the server later "
           "show a different one, the upload is refused.";
}

std::string CertificateReplacedText(const CertificateQuestion& q, const std::string& forgetPin) {
    return "WARNING: the certificate of the server " + q.server +
           " was replaced.\n\nThe public key you trusted:\n" + q.pinnedKey +
           "\nThe public key the server shows now:\n" + q.pin + "\n\nSubject: " + q.subject +
           "\nIssuer: " + q.issuer + "\nValid from: " + q.validFrom + "\nValid until: " + q.validUntil +
           "\nSHA256 fingerprint: " + q.fingerprint +
           "\n\nSomeone could be intercepting the connection, or the server was given a new key. The "
           "connection was refused and nothing was sent.\n\n" +
           forgetPin;
}

std::string RsaKeyRefusedHint() {
    return "The server refused the RSA key: servers with current OpenSSH no longer accept RSA signatures of "
           "the kind this program makes (ssh-rsa, SHA-1). Ed25519 and ECDSA keys work: make one with "
           "ssh-keygen -t ed25519 and add its public half to the server.";
}

}  // namespace yarvelin
