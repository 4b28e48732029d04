#!/bin/bash
# Installs the build into a temporary prefix and uses it as a user would:
# each exported header alone as C, the shared library's name and symbols,
# a C program built through the CMake package (shared and static) and
# through pkg-config.
#   install_test.sh <build dir> <source dir> <C compiler> <C++ compiler>
set -u
build=$1 source=$2 cc=$3 cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
prefix=$work/prefix
so=$(find "$prefix" -name 'libzordec.so.0' | head -1)
[ -n "$so" ] || fail "no libzordec.so.0 installed"
libdir=$(dirname "$so")
[ -f "$libdir/libzordec.a" ] || fail "no static library"
[ -f "$libdir/pkgconfig/zordec.pc" ] || fail "no zordec.pc"
[ -f "$libdir/cmake/zordec/zordecConfig.cmake" ] || fail "no zordecConfig.cmake"
[ -f "$libdir/cmake/zordec/zordecConfigVersion.cmake" ] || fail "no version file"

soname=$(readelf -d "$so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libzordec.so.0" ] || fail "soname is '$soname'"

# Only the exported interface: C names with the exported prefixes.
leaked=$(nm -D --defined-only "$so" | awk '{print $3}' |
         grep -vE '^(ZORDec|ZORTransEnc1m5_|ZORLAR_|zor_flib_|Omx|LBRDEC_|LBR_Get|lbr_DMix[A-Za-z]+_dBToIndex$|fast_ftol_nearest$|zor_lbr(dec)?_lib_version_string$)' | grep -vE '^(_init|_fini)$')
[ -z "$leaked" ] || fail "symbols outside the interface: $(echo $leaked | head -c 400)"
nm -D --defined-only "$so" | grep -q ' ZORDecParser_SAPI_Create$' || fail "ZORDecParser_SAPI_Create not exported"

# Every installed header, those in subdirectories too, by its installed path.
headers=$(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' | sort)
[ -n "$headers" ] || fail "no headers installed"
for h in $headers; do
  echo "#include \"$h\"" | "$cc" -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c - \
    2>"$work/header.log" || { cat "$work/header.log"; fail "$h does not compile alone as C"; }
done

mkdir -p "$work/user"
cp "$source/tests/install/use_zordec.c" "$work/user/"
cat >"$work/user/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(user LANGUAGES C CXX)
find_package(zordec 0.1 REQUIRED)
add_executable(use_shared use_zordec.c)
target_link_libraries(use_shared PRIVATE zordec::zordec)
add_executable(use_static use_zordec.c)
target_link_libraries(use_static PRIVATE zordec::zordec_static)
CM
cmake -S "$work/user" -B "$work/user/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" >"$work/user.log" 2>&1 || { cat "$work/user.log"; fail "find_package"; }
cmake --build "$work/user/build" >>"$work/user.log" 2>&1 || { cat "$work/user.log"; fail "build against the package"; }
LD_LIBRARY_PATH="$libdir" "$work/user/build/use_shared" | grep -q "zordec ok" || fail "shared user program"
"$work/user/build/use_static" | grep -q "zordec ok" || fail "static user program"
readelf -d "$work/user/build/use_shared" | grep -q 'NEEDED.*libzordec.so.0' || fail "user program does not need libzordec.so.0"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  # shellcheck disable=SC2046
  "$cc" -o "$work/use_pc" "$source/tests/install/use_zordec.c" $(pkg-config --cflags --libs zordec) \
    2>"$work/pc.log" || { cat "$work/pc.log"; fail "build through pkg-config"; }
  LD_LIBRARY_PATH="$libdir" "$work/use_pc" | grep -q "zordec ok" || fail "pkg-config user program"
else
  echo "pkg-config absent: that check skipped"
fi
echo "install test passed"
