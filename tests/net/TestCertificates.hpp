#pragma once
// Certificates for TLS tests, made with the openssl command in a private temporary folder: a test
// certificate authority and server certificates signed by it (valid, for another host name,
// expired) plus a self-signed one. All name "localhost" and 127.0.0.1 unless told otherwise.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tw::testing {

class TestCertificates {
public:
    static bool Available() { return std::system("openssl version >/dev/null 2>&1") == 0; }

    TestCertificates() {
        char pattern[] = "/tmp/tw-certs-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.crt "
            "-days 3650 -subj '/CN=Ticketwatch Test CA'");
        Signed("valid", "DNS:localhost,IP:127.0.0.1", 30);
        Signed("wronghost", "DNS:other.example", 30);
        Signed("expired", "DNS:localhost,IP:127.0.0.1", -1); // its end lies a day before its start
        Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout selfsigned.key "
            "-out selfsigned.crt -days 30 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1");
    }
    ~TestCertificates() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The authority's certificate: the trust store of the tests (SSL_CERT_FILE).
    std::string CaFile() const { return (dir_ / "ca.crt").string(); }
    // "valid", "wronghost", "expired", "selfsigned".
    std::string CertFile(const std::string& name) const { return (dir_ / (name + ".crt")).string(); }
    std::string KeyFile(const std::string& name) const { return (dir_ / (name + ".key")).string(); }

private:
    void Run(const std::string& arguments) const {
        const std::string command = "cd '" + dir_.string() + "' && openssl " + arguments + " >>openssl.log 2>&1";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("openssl failed: " + command);
    }

    void Signed(const std::string& name, const std::string& altNames, int days) const {
        std::ofstream(dir_ / (name + ".ext")) << "subjectAltName=" << altNames << "\n";
        Run("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " + name +
            ".csr -subj /CN=" + name);
        Run("x509 -req -in " + name + ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days " + std::to_string(days) +
            " -extfile " + name + ".ext -out " + name + ".crt");
    }

    std::filesystem::path dir_;
};

} // namespace tw::testing
