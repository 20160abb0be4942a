// TLS through the system's own TLS (Schannel, reached through SSPI). Schannel never touches the
// socket: every handshake token and every record goes through this file, which reads and writes
// them on the inner stream, so time limits, the wait hook and the stop request apply throughout,
// and the inner stream's exceptions never pass through the system's frames.
//
// The certificate is checked here, not by Schannel (SCH_CRED_MANUAL_CRED_VALIDATION): the chain
// is built against the system's root store and checked by the system's SSL policy for the host
// name or IP address, so a failure names its reason in the same words as the OpenSSL build.
#include "net/TlsStream.hpp"

#include "text/Error.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

namespace tw::net {
namespace {

// TLS records carry at most 16 KiB of data plus their header, padding and tag.
constexpr std::size_t kMaxRecordBytes = 16384 + 2048;
// The most handshake bytes kept while waiting for the rest of a handshake message (certificate
// chains are at most some tens of KiB).
constexpr std::size_t kMaxHandshakeBytes = 256 * 1024;
constexpr std::size_t kReadChunk = 16384 + 512;

#ifndef SP_PROT_TLS1_3_CLIENT
#define SP_PROT_TLS1_3_CLIENT 0x00002000
#endif

constexpr unsigned long kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                        ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                        ISC_REQ_USE_SUPPLIED_CREDS;

std::wstring Widened(const std::string& ascii) {
    // Host names reach here in their ASCII form (IDNA is the caller's business).
    std::wstring wide;
    for (const char c : ascii)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// The system's text for an SSPI status, or its number.
std::string StatusText(SECURITY_STATUS status) {
    char buffer[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(status), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ' || buffer[n - 1] == '.'))
        --n;
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(status));
    return n > 0 ? std::string(buffer, n) + " (" + number + ")" : std::string("error ") + number;
}

// The certificate check's reason in the words the OpenSSL build uses.
std::string CertificateReason(DWORD error) {
    switch (error) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
        return "certificate verify failed (unable to get local issuer certificate)";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        return "certificate verify failed (hostname mismatch)";
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return "certificate verify failed (certificate has expired)";
    case static_cast<DWORD>(CRYPT_E_REVOKED):
        return "certificate verify failed (certificate revoked)";
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
        return "certificate verify failed (unsupported certificate purpose)";
    default:
        return "certificate verify failed (" + StatusText(static_cast<SECURITY_STATUS>(error)) + ")";
    }
}

// The reason for a chain's trust errors, in the words the OpenSSL build uses.
std::string ChainReason(DWORD trust, const CERT_CHAIN_CONTEXT& chain) {
    if (trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) {
        const bool alone = chain.cChain > 0 && chain.rgpChain[0]->cElement == 1 &&
                           (chain.rgpChain[0]->rgpElement[0]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);
        return alone ? "certificate verify failed (self-signed certificate)"
                     : CertificateReason(static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
    }
    if (trust & CERT_TRUST_IS_NOT_TIME_VALID)
        return CertificateReason(static_cast<DWORD>(CERT_E_EXPIRED));
    if (trust & CERT_TRUST_IS_REVOKED)
        return CertificateReason(static_cast<DWORD>(CRYPT_E_REVOKED));
    if (trust & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        return CertificateReason(static_cast<DWORD>(CERT_E_WRONG_USAGE));
    if (trust & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
        return "certificate verify failed (certificate signature failure)";
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(trust));
    return std::string("certificate verify failed (chain trust status ") + number + ")";
}

bool IsIpAddress(const std::string& name) {
    in6_addr v6;
    in_addr v4;
    return ::inet_pton(AF_INET, name.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

// True when the certificate's subject alternative names hold 'address' (an IPv4 or IPv6 literal)
// as an IP address.
bool NamesAddress(PCCERT_CONTEXT certificate, const std::string& address) {
    unsigned char wanted[16];
    std::size_t wantedSize = 0;
    if (::inet_pton(AF_INET, address.c_str(), wanted) == 1)
        wantedSize = 4;
    else if (::inet_pton(AF_INET6, address.c_str(), wanted) == 1)
        wantedSize = 16;
    else
        return false;
    const PCERT_EXTENSION extension = ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                                                          certificate->pCertInfo->rgExtension);
    if (!extension)
        return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                               CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == wantedSize &&
                std::memcmp(entry.IPAddress.pbData, wanted, wantedSize) == 0;
    }
    ::LocalFree(names);
    return found;
}

class SchannelStream : public Stream {
public:
    SchannelStream(std::unique_ptr<Stream> inner, std::string host) : inner_(std::move(inner)), host_(std::move(host)) {
        name_ = host_;
        if (name_.size() > 2 && name_.front() == '[' && name_.back() == ']')
            name_ = name_.substr(1, name_.size() - 2);
        if (name_.empty() || name_.find('\0') != std::string::npos)
            Fail("TLS handshake with ", "the host name cannot be checked");
        AcquireCredentials();
    }

    ~SchannelStream() override {
        if (haveContext_)
            ::DeleteSecurityContext(&context_);
        if (haveCredentials_)
            ::FreeCredentialsHandle(&credentials_);
    }

    SchannelStream(const SchannelStream&) = delete;
    SchannelStream& operator=(const SchannelStream&) = delete;

    void Handshake(std::chrono::milliseconds timeout, NetWait& wait) {
        RunHandshake(timeout, wait, /*initial=*/true);
        SecPkgContext_StreamSizes sizes{};
        const SECURITY_STATUS status = ::QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes);
        if (status != SEC_E_OK)
            Fail("TLS handshake with ", StatusText(status));
        sizes_ = sizes;
        CheckProtocol();
        CheckCertificate();
    }

    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds timeout, NetWait& wait) override {
        while (plainAt_ == plain_.size()) {
            if (closed_)
                return 0;
            if (!DecryptOne(timeout, wait, /*mayRead=*/true))
                closed_ = true;
        }
        const std::size_t n = std::min(size, plain_.size() - plainAt_);
        std::memcpy(buffer, plain_.data() + plainAt_, n);
        plainAt_ += n;
        return n;
    }

    void Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait) override {
        if (closed_)
            Fail("TLS connection with ", "the server closed the connection");
        while (!bytes.empty()) {
            const std::size_t n = std::min<std::size_t>(bytes.size(), sizes_.cbMaximumMessage);
            std::string record(sizes_.cbHeader + n + sizes_.cbTrailer, '\0');
            std::memcpy(record.data() + sizes_.cbHeader, bytes.data(), n);
            SecBuffer buffers[4] = {
                {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
                {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + n},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = ::EncryptMessage(&context_, 0, &description, 0);
            if (status != SEC_E_OK)
                Fail("TLS connection with ", StatusText(status));
            inner_->Write(
                std::string_view(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer),
                timeout, wait);
            bytes.remove_prefix(n);
        }
    }

    // Stale when the server has closed, an error came, or application bytes nobody asked for are
    // waiting: decrypted, still encrypted in 'incoming_' (records that came with the last answer)
    // or on the socket. Records that carry no such bytes (a TLS 1.3 session ticket) are consumed
    // here and leave the connection usable; part of a record left waiting counts as bytes nobody
    // asked for.
    bool IsStale() override {
        const WaitHook none;
        NetWait quiet(none, std::chrono::milliseconds(0));
        for (;;) {
            if (closed_ || plainAt_ < plain_.size())
                return true;
            try {
                if (!HasWholeRecord()) {
                    if (!inner_->IsStale())
                        return !incoming_.empty();
                    if (!Fill(std::chrono::milliseconds(0), quiet, kMaxRecordBytes + kReadChunk))
                        return true;
                    continue;
                }
                if (!DecryptOne(std::chrono::milliseconds(0), quiet, /*mayRead=*/false))
                    return true;
            } catch (...) {
                return true;
            }
        }
    }

private:
    [[noreturn]] void Fail(const char* what, const std::string& reason) const {
        throw Error(what + host_ + " failed: " + reason);
    }

    void AcquireCredentials() {
        SCHANNEL_CRED settings{};
        settings.dwVersion = SCHANNEL_CRED_VERSION;
        settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        // TLS 1.2 and 1.3; systems that know no TLS 1.3 refuse the pair and get TLS 1.2 alone.
        SECURITY_STATUS status = SEC_E_OK;
        for (const DWORD protocols :
             {DWORD{SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT}, DWORD{SP_PROT_TLS1_2_CLIENT}}) {
            settings.grbitEnabledProtocols = protocols;
            TimeStamp expiry;
            status = ::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                                 nullptr, &settings, nullptr, nullptr, &credentials_, &expiry);
            if (status == SEC_E_OK) {
                haveCredentials_ = true;
                return;
            }
        }
        Fail("TLS handshake with ", "TLS is not available: " + StatusText(status));
    }

    // Reads more of the server's bytes into 'incoming_'. Returns false at the inner stream's end.
    bool Fill(std::chrono::milliseconds timeout, NetWait& wait, std::size_t limit) {
        if (incoming_.size() >= limit)
            Fail(haveSizes() ? "TLS connection with " : "TLS handshake with ", "the server's record is too long");
        const std::size_t at = incoming_.size();
        incoming_.resize(at + kReadChunk);
        std::size_t n = 0;
        try {
            n = inner_->Read(incoming_.data() + at, kReadChunk, timeout, wait);
        } catch (...) {
            incoming_.resize(at);
            throw;
        }
        incoming_.resize(at + n);
        return n > 0;
    }

    bool haveSizes() const { return sizes_.cbMaximumMessage != 0; }

    // Keeps the last 'extra' bytes of 'incoming_' (what the system left unread) and drops the rest.
    void KeepExtra(unsigned long extra) {
        extra = std::min<unsigned long>(extra, static_cast<unsigned long>(incoming_.size()));
        incoming_.erase(incoming_.begin(), incoming_.end() - static_cast<std::ptrdiff_t>(extra));
    }

    // Sends a token the system produced, then frees it.
    void SendToken(SecBuffer& token, std::chrono::milliseconds timeout, NetWait& wait) {
        if (!token.pvBuffer)
            return;
        std::string bytes(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
        ::FreeContextBuffer(token.pvBuffer);
        token.pvBuffer = nullptr;
        if (!bytes.empty())
            inner_->Write(bytes, timeout, wait);
    }

    // The handshake: the first one, or the one the server starts later (TLS 1.3 messages after the
    // handshake, a renegotiation) with the bytes already in 'incoming_'.
    void RunHandshake(std::chrono::milliseconds timeout, NetWait& wait, bool initial) {
        const std::wstring target = Widened(name_);
        // Host names are sent (SNI); an IP address is only checked (SNI takes names).
        wchar_t* targetName = IsIpAddress(name_) ? nullptr : const_cast<wchar_t*>(target.c_str());
        bool first = initial;
        bool needRead = !initial && incoming_.empty();
        for (;;) {
            if (needRead && !Fill(timeout, wait, kMaxHandshakeBytes))
                Fail("TLS handshake with ", "the server closed the connection");
            needRead = false;
            SecBuffer inBuffers[2] = {
                {static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc in{SECBUFFER_VERSION, 2, inBuffers};
            SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
            SecBufferDesc out{SECBUFFER_VERSION, 1, outBuffers};
            unsigned long attributes = 0;
            TimeStamp expiry;
            const SECURITY_STATUS status =
                ::InitializeSecurityContextW(&credentials_, first ? nullptr : &context_, targetName, kContextFlags, 0,
                                             0, first ? nullptr : &in, 0, &context_, &out, &attributes, &expiry);
            if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED))
                haveContext_ = true;
            first = false;
            switch (status) {
            case SEC_E_OK:
            case SEC_I_CONTINUE_NEEDED:
                SendToken(outBuffers[0], timeout, wait);
                KeepExtra(inBuffers[1].BufferType == SECBUFFER_EXTRA ? inBuffers[1].cbBuffer : 0);
                if (status == SEC_E_OK)
                    return;
                needRead = incoming_.empty();
                break;
            case SEC_E_INCOMPLETE_MESSAGE:
                needRead = true;
                break;
            case SEC_I_INCOMPLETE_CREDENTIALS:
                // The server asks for a client certificate: go on without one.
                SendToken(outBuffers[0], timeout, wait);
                break;
            default:
                // An alert the system wrote for the server goes out before the failure.
                try {
                    SendToken(outBuffers[0], timeout, wait);
                } catch (...) {
                }
                Fail("TLS handshake with ", StatusText(status));
            }
        }
    }

    void CheckProtocol() {
        SecPkgContext_ConnectionInfo info{};
        if (::QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK)
            return; // the credentials allowed nothing older than TLS 1.2
        if ((info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0)
            Fail("TLS handshake with ", "unsupported protocol");
    }

    void CheckCertificate() {
        PCCERT_CONTEXT certificate = nullptr;
        SECURITY_STATUS status = ::QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
        if (status != SEC_E_OK || !certificate)
            Fail("TLS handshake with ", "the server sent no certificate");
        struct Release {
            PCCERT_CONTEXT certificate;
            PCCERT_CHAIN_CONTEXT chain = nullptr;
            ~Release() {
                if (chain)
                    ::CertFreeCertificateChain(chain);
                ::CertFreeCertificateContext(certificate);
            }
        } release{certificate};

        char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
        LPSTR usages[] = {serverAuth};
        CERT_CHAIN_PARA chainPara{};
        chainPara.cbSize = sizeof chainPara;
        chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
        chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
        chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        if (!::CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr,
                                       &release.chain))
            Fail("TLS handshake with ",
                 "certificate verify failed (" + StatusText(HRESULT_FROM_WIN32(::GetLastError())) + ")");

        // The chain's own verdict first: some systems' SSL policy lets a chain pass that ends
        // before a trusted root. Revocation is not asked for, so its being unknown is no error.
        constexpr DWORD kNotAsked = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
        if (const DWORD trust = release.chain->TrustStatus.dwErrorStatus & ~kNotAsked; trust != CERT_TRUST_NO_ERROR)
            Fail("TLS handshake with ", ChainReason(trust, *release.chain));

        // A host name is checked by the system's policy; an IP address against the certificate's
        // addresses here (not every system's policy knows them), and then the chain alone.
        const bool ip = IsIpAddress(name_);
        std::wstring serverName = Widened(name_);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = ip ? nullptr : serverName.data();
        CERT_CHAIN_POLICY_PARA policyPara{};
        policyPara.cbSize = sizeof policyPara;
        policyPara.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS policy{};
        policy.cbSize = sizeof policy;
        if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, release.chain, &policyPara, &policy))
            Fail("TLS handshake with ",
                 "certificate verify failed (" + StatusText(HRESULT_FROM_WIN32(::GetLastError())) + ")");
        if (policy.dwError != 0)
            Fail("TLS handshake with ", CertificateReason(policy.dwError));
        if (ip && !NamesAddress(certificate, name_))
            Fail("TLS handshake with ", CertificateReason(static_cast<DWORD>(CERT_E_CN_NO_MATCH)));
    }

    // True when 'incoming_' may hold a whole record (its header says how long it is).
    bool HasWholeRecord() const {
        if (incoming_.size() < 5)
            return false;
        const std::size_t length =
            (static_cast<unsigned char>(incoming_[3]) << 8) | static_cast<unsigned char>(incoming_[4]);
        return incoming_.size() >= 5 + length;
    }

    // Decrypts the next record into 'plain_' (which may stay empty: a record without application
    // bytes). Returns false when the connection has ended: the server's close_notify, or the end
    // of the inner stream. With 'mayRead' false, returns true without reading when no whole
    // record is there.
    bool DecryptOne(std::chrono::milliseconds timeout, NetWait& wait, bool mayRead) {
        plain_.clear();
        plainAt_ = 0;
        for (;;) {
            if (incoming_.empty() || !HasWholeRecord()) {
                if (!mayRead)
                    return true;
                if (!Fill(timeout, wait, kMaxRecordBytes + kReadChunk))
                    return false;
                continue;
            }
            SecBuffer buffers[4] = {
                {static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr},
                {0, SECBUFFER_EMPTY, nullptr},
            };
            SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = ::DecryptMessage(&context_, &description, 0, nullptr);
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                if (!mayRead)
                    return true;
                if (!Fill(timeout, wait, kMaxRecordBytes + kReadChunk))
                    return false;
                continue;
            }
            if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
                Fail("TLS connection with ", StatusText(status));
            // The data is decrypted in place inside 'incoming_': copy it out before the rest moves.
            unsigned long extra = 0;
            for (const SecBuffer& buffer : buffers) {
                if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer)
                    plain_.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
                else if (buffer.BufferType == SECBUFFER_EXTRA)
                    extra = buffer.cbBuffer;
            }
            KeepExtra(extra);
            if (status == SEC_I_CONTEXT_EXPIRED)
                return false; // the server's close_notify
            if (status == SEC_I_RENEGOTIATE)
                RunHandshake(timeout, wait, /*initial=*/false);
            return true;
        }
    }

    std::unique_ptr<Stream> inner_;
    std::string host_;
    std::string name_; // the host without an IPv6 literal's brackets
    CredHandle credentials_{};
    CtxtHandle context_{};
    bool haveCredentials_ = false;
    bool haveContext_ = false;
    SecPkgContext_StreamSizes sizes_{};
    std::string incoming_; // the server's bytes not yet used
    std::string plain_;    // decrypted bytes, from plainAt_ on not yet read
    std::size_t plainAt_ = 0;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream> inner, const std::string& host,
                                 std::chrono::milliseconds timeout, NetWait& wait) {
    auto stream = std::make_unique<SchannelStream>(std::move(inner), host);
    stream->Handshake(timeout, wait);
    return stream;
}

} // namespace tw::net
