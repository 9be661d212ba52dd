/*
 * Builds import controllers on the fixture's shared view, queues, clock and library, and runs
 * their pending work until nothing is left. It also writes loose photo and movie pairs or ZIP
 * archives under the test's temporary folder, and lists the extraction folders that the scanner
 * leaves there.
 */
#include "ui/ui_fixture.h"

#include "support/workers.h"
#include "support/zip_writer.h"

namespace pairwell::testing {

std::shared_ptr<MainViewController> UiFixture::makeController() {
  return makeController(photos);
}

std::shared_ptr<MainViewController> UiFixture::makeController(photos::PhotoLibrary& library) {
  // Each controller gets a new scanner that extracts into the fixture's "tmp" folder.
  PairScanner scanner(ZipExtractor(workers(), folder.makeFolder("tmp")));
  return std::make_shared<MainViewController>(
      view, MainViewServices{mainQueue, scanQueue, library, scanner, [this] { return now; }});
}

void UiFixture::runAll() {
  // The loop repeats because draining one queue can post work to another. It stops only when all
  // three are empty at the same check.
  while (scanQueue.pendingCount() + mainQueue.pendingCount() + photos.pendingCount() > 0) {
    scanQueue.drain();
    photos.runAll();
    mainQueue.drain();
  }
}

std::vector<std::filesystem::path> UiFixture::writePair(const std::string& where,
                                                        const std::string& base) {
  return {folder.write(where + "/" + base + ".JPG", "photo " + base),
          folder.write(where + "/" + base + ".MOV", "movie " + base)};
}

std::filesystem::path UiFixture::writeZipWithPairs(const std::string& name, int count) {
  std::vector<ZipEntry> entries;
  for (int i = 1; i <= count; ++i) {
    // For a count of 2 this writes IMG_0001.JPG/.MOV and IMG_0002.JPG/.MOV, with each file's text
    // naming its base.
    std::string base = "IMG_000" + std::to_string(i);
    entries.push_back({base + ".JPG", "photo " + base});
    entries.push_back({base + ".MOV", "movie " + base});
  }
  std::filesystem::path zip = folder / name;
  writeZip(zip, entries);
  return zip;
}

std::vector<std::filesystem::path> UiFixture::extractionFolders() const {
  std::vector<std::filesystem::path> found;
  // Only the direct children of this folder are listed. If the folder does not exist, the result
  // is an empty list.
  std::filesystem::path common = folder / "tmp/korvald-pairwell";
  if (std::filesystem::exists(common)) {
    for (const auto& entry : std::filesystem::directory_iterator(common)) {
      found.push_back(entry.path());
    }
  }
  return found;
}

}  // namespace pairwell::testing
