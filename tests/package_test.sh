#!/bin/sh
# The Debian package as a user gets it: cpack makes it from the build, it
# passes lintian without errors, names the ICU runtime among its
# dependencies, and once unpacked into a folder of its own runs a lookup in
# its lists' folder, and quintaro-find from any folder, which finds the
# lists that came with it.
# Usage: package_test.sh BUILD_DIR (the version comes from its cache)
set -eu
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for tool in cpack lintian dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/quintaro_"$version"-1_*.deb 2>/dev/null || true)
[ -f "$deb" ] || { echo "no quintaro_$version-1_*.deb:"; ls "$work"; exit 1; }

lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^E:' "$work/lintian.log"; then
  echo "lintian found errors:"
  cat "$work/lintian.log"
  exit 1
fi
dpkg-deb -f "$deb" Depends | grep -q 'libicu' || { echo "no ICU among the dependencies"; exit 1; }

dpkg -x "$deb" "$work/root"
lists=$work/root/usr/share/quintaro/lists
[ -s "$lists/X3" ] || { echo "the package holds no default lists"; exit 1; }
out=$(cd "$lists" && echo 'b?t' | "$work/root/usr/bin/quintaro" | tr -d '\r' | tail -n +6)
echo "$out" | grep -qx BAT || { echo "the lookup gave: $out"; exit 1; }
"$work/root/usr/bin/quintaro-lists" --version | grep -qx "quintaro-lists $version"
found=$(cd "$work" && "$work/root/usr/bin/quintaro-find" 'b?t')
echo "$found" | grep -qx BAT || { echo "quintaro-find in the package gave: $found"; exit 1; }
for page in quintaro quintaro-lists quintaro-find; do
  [ -s "$work/root/usr/share/man/man1/$page.1.gz" ] || { echo "no manual page $page"; exit 1; }
done
# The lists' dictionary asks for its notice in every copy of them.
grep -q 'Permission to use, copy, modify, distribute and sell these word' \
  "$work/root/usr/share/doc/quintaro/copyright" || { echo "the package's copyright lacks the lists' terms"; exit 1; }
# An install from source has the programs and their pages, and none of
# Debian's own files.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
for file in bin/quintaro bin/quintaro-find bin/quintaro-lists share/man/man1/quintaro.1.gz \
  share/man/man1/quintaro-find.1.gz share/quintaro/lists/X3; do
  [ -s "$work/prefix/$file" ] || { echo "cmake --install gave no $file"; exit 1; }
done
found=$(cd "$work" && "$work/prefix/bin/quintaro-find" -c 'b?t')
[ "$found" -gt 0 ] || { echo "the installed quintaro-find gave: $found"; exit 1; }
for file in share/lintian share/doc/quintaro/changelog.Debian.gz; do
  [ ! -e "$work/prefix/$file" ] || { echo "cmake --install gave Debian's $file"; exit 1; }
done
echo "package as expected"
