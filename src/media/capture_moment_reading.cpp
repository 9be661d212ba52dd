#include "media/capture_moment_reading.h"

namespace pairwell::media {

CaptureMoment captureMomentOf(int stillFd, int movieFd, const struct stat& stillStatus,
                              Moment now) {
  Moment modified = momentOf(stillStatus.st_mtim);
  StillDates still = stillFd >= 0 ? readStillDates(stillFd) : StillDates{};
  CaptureMoment moment = chooseCaptureMoment(still, MovieDates{}, modified, now);
  // Nothing the movie says beats the still's date with its offset: then the movie is not read.
  if (moment.source == CaptureSource::stillWithOffset || movieFd < 0) {
    return moment;
  }
  return chooseCaptureMoment(still, readMovieDates(movieFd), modified, now);
}

void prepareCaptureMomentReading() noexcept {}

}  // namespace pairwell::media
