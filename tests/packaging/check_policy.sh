#!/usr/bin/env bash
# Checks the installed polkit action of the update's administrator step: valid against polkit's
# DTD, named after the identifier, choosing the installed shell run with the update flag, and
# saying in English and Spanish what it asks. Arguments: the action file, the identifier, the
# shell's absolute path as installed, and the flag that admin_install.h gives the shell.
set -euo pipefail
policy=$1 identifier=$2 program=$3 flag=$4

fail() { echo "FAIL: $policy: $*" >&2; exit 1; }
[[ -f "$policy" ]] || fail "missing"
dtd=/usr/share/polkit-1/policyconfig-1.dtd
if [[ -f "$dtd" ]]; then
  xmllint --noout --dtdvalid "$dtd" "$policy" || fail "not valid against $dtd"
else
  xmllint --noout "$policy" || fail "not well-formed XML"
fi
value() { xmllint --xpath "string($1)" "$policy"; }
action="/policyconfig/action[@id='$identifier.install-update']"
[[ "$(value "count($action)")" == 1 ]] || fail "no action $identifier.install-update"
[[ "$(value "$action/annotate[@key='org.freedesktop.policykit.exec.path']")" == "$program" ]] ||
  fail "exec.path is not $program"
[[ "$(value "$action/annotate[@key='org.freedesktop.policykit.exec.argv1']")" == "$flag" ]] ||
  fail "exec.argv1 is not $flag"
[[ "$(value "$action/message[not(@xml:lang)]")" == "Authentication is required to update Ruvo" ]] ||
  fail "the English message is wrong"
[[ "$(value "$action/message[@xml:lang='es']")" == "Se necesita autenticación para actualizar Ruvo" ]] ||
  fail "the Spanish message is wrong"
[[ "$(value "$action/defaults/allow_active")" == auth_admin_keep ]] ||
  fail "an active session is not asked for an administrator"
echo "the polkit action in $policy chooses $program $flag"
