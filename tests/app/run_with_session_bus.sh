#!/bin/sh
# Runs a test under a private session bus whose user data folder is a fresh
# temporary one, so the only activation files the bus sees are the test's own.
data=$(mktemp -d) || exit 1
trap 'rm -rf "$data"' EXIT
XDG_DATA_HOME="$data" dbus-run-session -- "$@"
