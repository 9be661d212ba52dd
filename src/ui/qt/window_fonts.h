#pragma once

namespace pairwell {

// Makes bold Chinese text render bold. The application font falls back, before anything else, to
// a Chinese family that has a real bold face (Noto Sans CJK, Debian's fonts-noto-cjk) when one is
// installed; otherwise the system's own fallback stays. Call it once the application exists.
void useFontsWithBoldChinese();

}  // namespace pairwell
