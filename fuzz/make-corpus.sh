#!/usr/bin/env bash
# Seed corpora for the harnesses: photos made by the tests' fixtures (through
# fuzz_makecorpus), the geocoder's sample answers, plists and update answers.
# Usage: fuzz/make-corpus.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=${1:?build folder of the fuzz build}
out=${2:?folder for the corpora}
src=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$out"/{readers,decode,headers,plist,geocoder,updateanswer}
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_makecorpus" "$out"

# Info.plist: the application folder's own, and the shapes the scan meets.
cp "$build/Tavelin/Info.plist" "$out/plist/built.plist"
sed 's/$/\r/' "$build/Tavelin/Info.plist" >"$out/plist/crlf.plist"
printf '<dict>\n  <KEY>cfbundleidentifier</KEY>  \n\t<string>org.example.x</string>\n</dict>\n' >"$out/plist/case.plist"
printf '<dict>\n<key>CFBundleIdentifier</key>\n' >"$out/plist/keylast.plist"
printf '<key>CFBundleIdentifier</key>\n<string></string>\n<key>CFBundleVersion</key>\n<string>1</string>' >"$out/plist/short.plist"

# Geocoder answers: the stored samples and the error shapes.
cp "$src"/tests/platform/geocoder/samples/*.json "$out/geocoder/"
printf '{"error":"Unable to geocode"}' >"$out/geocoder/error.json"
printf '[{"lat":-33.86,"lon":151.21,"name":"","display_name":"Sydney, NSW, Australia","address":{"town":"Sydney","province":"NSW"}}]' \
    >"$out/geocoder/numbers.json"
printf '{"lat":"91","lon":"nan","address":{"hamlet":"x","path":"y"}}' >"$out/geocoder/outofrange.json"

# Update answers: first line the newest version.
printf '4.10.0\n' >"$out/updateanswer/newer"
printf '4.8.3' >"$out/updateanswer/same"
printf ' 4.9.1.7\r\nWhat is new:\n- faster\n' >"$out/updateanswer/notes"
printf '<html><head><title>Google</title></head></html>' >"$out/updateanswer/portal"
printf '4..1\n' >"$out/updateanswer/broken"
printf '18446744073709551615.1' >"$out/updateanswer/huge"
echo "corpora in $out"
