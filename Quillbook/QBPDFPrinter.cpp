#include "Quillbook/QBPDFPrinter.hpp"

#include "QBCore/platform/QBAtomicFile.hpp"
#include "Quillbook/QBChildProcess.hpp"
#include "QBCore/platform/QBLog.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A folder only this process knows, gone when the print is over whatever happened.
struct QBPDFScratchFolder {
    fs::path path;
    QBPDFScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quillbook-pdf-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw QBPDFError("Cannot make a temporary folder for printing to PDF.");
        path = pattern;
    }
    ~QBPDFScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string pdfOutputTail(const std::string& output, std::size_t count = 3) {
    std::size_t at = output.size();
    while (at > 0 && (output[at - 1] == '\n' || output[at - 1] == ' ')) --at;
    const std::size_t end = at;
    for (std::size_t lines = 0; at > 0 && lines < count; --at)
        if (output[at - 1] == '\n') ++lines;
    return output.substr(at, end - at);
}

}  // namespace

std::string QBPDFPrinter::print(std::string_view html) const {
    std::error_code error;
    if (!fs::exists(chromium, error))
        throw QBPDFError("Printing to PDF needs Chromium, and " + chromium.string() +
                             " is not there; install the Debian package \"chromium\".");
    QBPDFScratchFolder scratch;
    const fs::path book = scratch.path / "book.html";
    const fs::path pdf = scratch.path / "book.pdf";
    const fs::path home = scratch.path / "home";
    fs::create_directories(home);
    QBAtomicFile::write(book, std::string(html));

    std::vector<std::string> arguments{
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-sync",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-default-apps",
        "--disable-breakpad",
        "--mute-audio",
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--proxy-server=127.0.0.1:9",
        "--proxy-bypass-list=<-loopback>",
        "--user-data-dir=" + (scratch.path / "profile").string(),
        "--no-pdf-header-footer",
        "--print-to-pdf=" + pdf.string(),
        "file://" + book.string(),
    };
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) arguments.insert(arguments.begin(), "--no-sandbox");

    QBChildProcess::Options options;
    options.timeout = timeout;
    options.environment = {{"HOME", home.string()},
                           {"XDG_CONFIG_HOME", (home / ".config").string()},
                           {"XDG_CACHE_HOME", (home / ".cache").string()}};
    options.unsetPrefixes = {"XDG_", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    QBChildProcess::Result result;
    try {
        result = QBChildProcess::run(chromium, arguments, options);
    } catch (const QBChildProcessError& e) {
        throw QBPDFError(std::string("Printing to PDF failed: ") + e.what());
    }
    if (result.timedOut)
        throw QBPDFError("Chromium did not finish printing to PDF within " + std::to_string(timeout.count()) + " s.");
    if (result.exitCode != 0 || !fs::is_regular_file(pdf, error) || fs::file_size(pdf, error) == 0) {
        QB_LOG_ERROR("publish", "chromium --print-to-pdf: exit %d: %{public}s", result.exitCode, result.output.c_str());
        throw QBPDFError("Chromium could not print the book to PDF (exit " + std::to_string(result.exitCode) +
                             "): " + pdfOutputTail(result.output));
    }
    std::ifstream in(pdf, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.starts_with("%PDF-")) throw QBPDFError("Chromium wrote something that is not a PDF.");
    return bytes;
}
