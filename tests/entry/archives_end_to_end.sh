#!/usr/bin/env bash
# Scans and imports, with the built program, archives made by the tools people use: Info-ZIP's
# zip (no UTF-8 flag), 7-Zip, bsdtar, names in NFD as macOS writes them; split archives and
# Deflate64. Names must come out as the tools were given them, halves of one folder must stay
# together and files must keep their dates. Usage: archives_end_to_end.sh PATH_TO_PAIRWELL
set -u
pairwell=$(realpath "$1")
source "$(dirname "$0")/../support/command_run.sh"
export LC_ALL=C.UTF-8
for tool in zip 7z bsdtar; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup installs it)"
done

# expect_scan NAME EXPECTED_STDOUT EXPECTED_STDERR ARCHIVE
expect_scan() {
  local name=$1 out=$2 err=$3 archive=$4
  "$pairwell" --scan "$archive" >actual.out 2>actual.err
  if ! cmp -s actual.out <(printf '%s' "$out") || ! cmp -s actual.err <(printf '%s' "$err"); then
    fail "$name"
    echo "  stdout: $(cat actual.out)"
    echo "  stderr: $(cat actual.err)"
  fi
}

# Two folders of one camera roll holding the same names, without identifiers; the photo of each
# folder is told from the other by its bytes. The folder and file names are not ASCII, the
# macOS copy of them decomposed (NFD).
nfc_folder=$'\xc3\x89t\xc3\xa9 2024'      # Été 2024
nfd_folder=$'E\xcc\x81te\xcc\x81 2024'    # the same, decomposed
nfc_name=$'Caf\xc3\xa9 1'                 # Café 1
nfd_name=$'Cafe\xcc\x81 1'
make_roll() {
  local into=$1 folder=$2 name=$3
  for roll in 100APPLE 101APPLE; do
    mkdir -p "$into/$folder/$roll"
    printf 'photo of %s' "$roll" >"$into/$folder/$roll/$name.HEIC"
    printf 'movie of %s' "$roll" >"$into/$folder/$roll/$name.MOV"
    touch -d '2021-06-01 12:34:56' "$into/$folder/$roll/$name.HEIC" "$into/$folder/$roll/$name.MOV"
  done
}
make_roll composed "$nfc_folder" "$nfc_name"
make_roll decomposed "$nfd_folder" "$nfd_name"
(cd composed && zip -qr "$work/infozip.zip" . && 7z a -tzip "$work/7zip.zip" . >/dev/null &&
  bsdtar --format zip -cf "$work/bsdtar.zip" .)
(cd decomposed && zip -qr "$work/macos.zip" .)

pairs=$'PAIR\t'"$nfc_name"$'\t'"$nfc_name.HEIC"$'\t'"$nfc_name.MOV"$'\n'
pairs=$pairs$pairs$'TOTAL\t2\n'
for archive in infozip 7zip bsdtar macos; do
  expect_scan "names from $archive.zip" "$pairs" "" "$archive.zip"
done

# The import: each photo with the movie of its own folder, under the names given, with their
# dates; filed under the day they were taken, which is all the entries' dates say.
for archive in infozip macos; do
  rm -rf "$HOME/Pictures"
  "$pairwell" --import "$archive.zip" >import.out 2>import.err || fail "import of $archive.zip: $(cat import.err)"
  day=$HOME/Pictures/Pairwell/2021-06-01
  for file in "$day"/*; do
    case "$(basename "$file")" in
      "$nfc_name.HEIC" | "$nfc_name (2).HEIC") kind=photo ;;
      "$nfc_name.MOV" | "$nfc_name (2).MOV") kind=movie ;;
      *) fail "$archive.zip: unexpected file $(basename "$file")"; continue ;;
    esac
    [ "$(date -r "$file" '+%F %T')" = "2021-06-01 12:34:56" ] ||
      fail "$archive.zip: $(basename "$file") has the date $(date -r "$file" '+%F %T')"
  done
  for stem in "$nfc_name" "$nfc_name (2)"; do
    photo=$(cat "$day/$stem.HEIC" 2>/dev/null)
    movie=$(cat "$day/$stem.MOV" 2>/dev/null)
    [ "${photo#photo of }" = "${movie#movie of }" ] && [ -n "$photo" ] ||
      fail "$archive.zip: $stem pairs '$photo' with '$movie'"
  done
done

# Archives that cannot be unpacked here say why, in one line.
mkdir big
head -c 300000 /dev/urandom >big/IMG_1.MOV
printf 'photo' >big/IMG_1.JPG
(cd big && zip -q -s 100k "$work/split.zip" IMG_1.MOV IMG_1.JPG)
split_error=$'ERROR\tZIP 解压失败：“split.zip”是分卷压缩包的一部分，须先把各分卷合并成一个文件再导入：例如 zip -s 0 split.zip --out split-合并.zip\n'
expect_scan "the last part of a split archive" "" "$split_error" split.zip
expect_scan "the first part of a split archive" "" "${split_error//“split.zip”/“split.z01”}" split.z01
zip -q -s 0 split.zip --out joined.zip
expect_scan "the parts joined" $'PAIR\tIMG_1\tIMG_1.JPG\tIMG_1.MOV\nTOTAL\t1\n' "" joined.zip

yes 'a movie that compresses well' | head -c 300000 >big/IMG_2.MOV
(cd big && 7z a -tzip -mm=Deflate64 "$work/deflate64.zip" IMG_2.MOV >/dev/null)
expect_scan "Deflate64" "" $'ERROR\tZIP 解压失败：条目使用了不支持的压缩方法 Deflate64（编号 9），请先用 unzip 或 7z 解压后再导入：IMG_2.MOV\n' deflate64.zip

(cd big && 7z a -t7z "$work/seven.zip" IMG_1.JPG >/dev/null)
expect_scan "a 7z archive named .zip" "" $'ERROR\tZIP 解压失败：不是 ZIP 文件\n' seven.zip

[ -z "$(ls -A "$TMPDIR/korvald-pairwell" 2>/dev/null)" ] || fail "an extraction folder is left"
report_failures
