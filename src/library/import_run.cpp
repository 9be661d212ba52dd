#include "library/import_run.h"

#include <malloc.h>

#include <exception>
#include <utility>
#include <variant>

#include "base/delivery.h"
#include "base/error.h"

namespace pairwell {
namespace {

// What a scan hands to the main queue: the requester it ran for (held, so the run is completed
// and reported), and the prepared import or the scan's error.
struct Scanned {
  std::shared_ptr<const void> requester;
  std::variant<PreparedImport, std::exception_ptr> outcome;
};

// The error of a step whose work was lost without an answer (it threw past its completion, or
// was dropped): the run still ends, and the user learns that it failed.
std::exception_ptr lostStep() {
  return std::make_exception_ptr(Error("未知错误"));
}

}  // namespace

void ImportRun::start(const ImportServices& services, ImportRequest request, ImportSteps steps) {
  auto run = std::make_shared<ImportRun>(services, std::move(request), std::move(steps));
  services.workers.async([run] { run->scan(); });
}

ImportRun::ImportRun(const ImportServices& services, ImportRequest request, ImportSteps steps)
    : services_(services), request_(std::move(request)), steps_(std::move(steps)) {}

void ImportRun::scan() {
  std::shared_ptr<const void> requester = steps_.requester.lock();
  if (!requester) {
    return;  // The requester went away before the scan began: nobody is waiting for it.
  }
  // Whatever becomes of the scan, the run goes on on the main queue exactly once.
  Delivery<Scanned> scanned(
      services_.mainQueue,
      [run = shared_from_this()](Scanned scanned) {
        if (auto* prepared = std::get_if<PreparedImport>(&scanned.outcome)) {
          run->write(std::move(*prepared), std::move(scanned.requester));
        } else {
          // A failed scan removed its own folders; there is nothing to clean up here.
          run->steps_.finished(
              ImportResult::failure(std::get<std::exception_ptr>(std::move(scanned.outcome))));
        }
      },
      [requester] {
        return Scanned{requester, lostStep()};
      });
  Scanned result{requester, {}};
  try {
    result.outcome =
        services_.scanner.prepare(request_.paths, request_.progress, request_.cancellation.get());
  } catch (...) {
    result.outcome = std::current_exception();
  }
  scanned(std::move(result));
}

void ImportRun::write(PreparedImport prepared, std::shared_ptr<const void> requester) {
  if (stopRequested(request_.cancellation.get())) {
    // Stopping: nothing more is written, and the unpacked files go.
    prepared.cleanUp();
    steps_.finished(ImportResult::failure(std::make_exception_ptr(Cancelled())));
    return;
  }
  steps_.writing(prepared.pairs.size());
  // What the scan no longer uses goes back to the system: the library's workers would not reuse
  // it, and a big import needs the room.
  ::malloc_trim(0);

  // The pairs move on; the prepared import keeps its folders for cleanUp.
  std::vector<LivePhotoPair> pairs = std::move(prepared.pairs);
  ImportOptions options{request_.progress, request_.cancellation};
  Delivery<ImportResult> imported(
      services_.mainQueue,
      [run = shared_from_this(), prepared = std::move(prepared),
       requester = std::move(requester)](ImportResult result) {
        // The library has taken what it keeps; the unpacked files go before the outcome shows.
        prepared.cleanUp();
        run->steps_.finished(std::move(result));
      },
      [] { return ImportResult::failure(lostStep()); });
  try {
    services_.importer.importPairs(std::move(pairs), imported, std::move(options));
  } catch (...) {
    imported(ImportResult::failure(std::current_exception()));
  }
}

}  // namespace pairwell
