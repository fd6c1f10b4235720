#!/bin/sh
# Runs a test program inside a session bus of its own that starts no services on demand, so
# that no test reaches the user's keyring or wakes one by bus activation; the tests start the
# keyring (or the hung service) they need on it.
set -eu
config=$(mktemp "${TMPDIR:-/tmp}/zuvek-bus-XXXXXX")
trap 'rm -f "$config"' EXIT
cat >"$config" <<'CONFIG'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
ZUVEK_PRIVATE_BUS=1 dbus-run-session --config-file="$config" -- "$@"
