#!/usr/bin/env bash
# The project's scripts with the system's package and service tools replaced by recorders:
# nothing is installed or stopped for real. Usage: scripts_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# ---- scripts/test refuses a stage it does not know, before doing anything ----
# A copy in an empty tree: should a stage run after all, it fails at once instead of building.
mkdir -p "$work/tree/scripts"
cp "$source_dir/scripts/test" "$work/tree/scripts/test"
for stages in "relase" "release fuzzz" "tsan  asan-x"; do
  output=$(ZUVEK_STAGES="$stages" "$work/tree/scripts/test" 2>&1)
  status=$?
  [ $status -ne 0 ] || fail "ZUVEK_STAGES=\"$stages\" succeeded: $output"
  [[ "$output" == *"unknown stage"* ]] || fail "ZUVEK_STAGES=\"$stages\" said: $output"
  [[ "$output" != *"===="* ]] || fail "ZUVEK_STAGES=\"$stages\" ran a stage: $output"
done

# ---- scripts/install-deps against recorded package and service tools ----
# STATUS_<package> is what dpkg knows of a package ("hold ok installed", ...); unset: unknown.
bin="$work/bin"
mkdir -p "$bin"
log="$work/calls"
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT PACKAGE, with ${Status} and ${db:Status-Status} in FORMAT.
format=${2#-f=}; package=$3
variable="STATUS_${package//[-.+]/_}"
status=${!variable:-}
[ -n "$status" ] || { echo "dpkg-query: no packages found matching $package" >&2; exit 1; }
text=${format//'${Status}'/$status}
text=${text//'${db:Status-Status}'/${status##* }}
printf '%s' "$text"
EOF
for tool in apt-get systemctl invoke-rc.d update-rc.d pkill killall; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$tool" "$log" >"$bin/$tool"
done
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin"/*

packages=$(sed -n '/^packages=(/,/^)/p; /^test_packages=(/,/^)/p' "$source_dir/scripts/install-deps" |
  grep -v '[()]' | tr -s ' \n' ' ')
run_install_deps() { # extra "NAME=STATUS" settings...
  : >"$log"
  local settings=()
  for p in $packages; do settings+=("STATUS_${p//[-.+]/_}=install ok installed"); done
  for setting in "$@"; do settings+=("STATUS_${setting%%=*}=${setting#*=}"); done
  env "${settings[@]}" PATH="$bin:$PATH" "$source_dir/scripts/install-deps" >"$work/output" 2>&1
}

# Held packages are installed: nothing to do.
run_install_deps "ngircd=hold ok installed" "libgtest_dev=hold ok installed"
grep -q "all packages present" "$work/output" || fail "held packages: $(cat "$work/output")"
[ ! -s "$log" ] || fail "held packages ran: $(cat "$log")"

# Missing or half-removed packages are installed; the servers' own services are stopped by
# the init system, and no process is ended by name.
run_install_deps "ngircd=" "inspircd=deinstall ok config-files" \
  "atheme_services=deinstall ok config-files" "cmake=install ok half-configured"
install_line=$(grep 'apt-get install' "$log")
for p in ngircd inspircd atheme-services cmake; do
  [[ " $install_line " == *" $p "* ]] || fail "$p not installed: $install_line"
done
[[ " $install_line " != *" clang "* ]] || fail "an installed package is installed again"
for service in ngircd inspircd atheme-services; do
  grep -Eq "^(systemctl disable --now $service|invoke-rc.d $service stop)\$" "$log" ||
    fail "service $service not stopped: $(cat "$log")"
done
! grep -Eq '^(pkill|killall)' "$log" || fail "processes ended by name: $(cat "$log")"

# A service that was already installed is left as it is.
run_install_deps "cmake="
! grep -Eq 'ngircd|inspircd|atheme' "$log" || fail "servers touched: $(cat "$log")"

if [ $failures -eq 0 ]; then echo "scripts: all passed"; fi
exit $((failures > 0))
