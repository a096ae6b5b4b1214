#!/usr/bin/env python3
"""Runs a monitoring plugin the way Icinga 2 and Nagios run one, and reads its answer as each of
them reads it.

usage: plugin_runner.py COMMAND [ARGUMENT...]

The command runs with the runner's own working directory and no standard input, as a check
command does. Its exit code is the state (0 OK, 1 WARNING, 2 CRITICAL, anything else UNKNOWN).
The answer is read twice:

- as Icinga 2 reads it (PluginUtility::ParseCheckOutput): standard output and standard error
  together, trimmed, cut into lines at every CR and LF; a line that holds a "|" followed
  somewhere by a "=" is text up to that "|" and performance data after it, any other line is
  text. The first text line is the status, the others the long output.
- as Nagios, Naemon and Checkmk's MRPE read it (parse_check_output): standard output, cut into
  lines at LF; the first line is the status up to its first "|" and performance data after it;
  the further lines are long output up to the first "|" among them, and everything after that
  "|", all later lines included, is performance data.

The performance data are then parsed by the grammar of the Monitoring Plugins development
guidelines: data separated by blanks, each 'label'=value[UOM];[warn];[crit];[min];[max], the
label quoted with "'" when it holds blanks, a "'" in it doubled, no "=" in it; the value in
[-0-9.] or "U"; the unit one of s, ms, us, %, B, KB, MB, TB, c, or none.

It prints what a server takes from the answer, one item a line:
    exit <code>
    status <text>
    detail <text>                    (each line of the long output, trailing blanks left off)
    perf <label>\t<value>\t<unit>    (each datum, the label unquoted)
byte for byte as the plugin wrote its texts, and exits with 0, or with 1 and the reason on standard error when the two readings differ (in
status, long output or data), a datum breaks the grammar, or a further line's data begin with a
blank after the "|", which Icinga 2 takes into the first label.
"""

import re
import subprocess
import sys

UNITS = {"", "s", "ms", "us", "%", "B", "KB", "MB", "TB", "c"}
NUMBER = r"-?[0-9.]+"
VALUE = re.compile(r"(" + NUMBER + r"|U)([A-Za-z%]*)")
THRESHOLD = re.compile(r"@?(~|" + NUMBER + r")?(:(" + NUMBER + r")?)?")


def read_as_icinga(output, faults):
    """(status, long output lines, performance data text)"""
    text, perfdata = [], []
    for line in re.split(r"\r|\n", output.strip()):
        bar = line.find("|")
        if bar >= 0 and "=" in line[bar:]:
            # Icinga 2 keeps a blank after the "|" of a further line in its first datum's label.
            if text and line[bar + 1:bar + 2] == " ":
                faults.append("data: Icinga 2 reads a blank into the label after %r" % line[:bar])
            text.append(line[:bar])
            perfdata.append(line[bar + 1:])
        else:
            text.append(line)
    return text[0], text[1:], " ".join(perfdata).strip()


def read_as_nagios(output):
    """(status, long output lines, performance data text)"""
    lines = output.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    first = lines[0] if lines else ""
    # strtok(first, "|"): leading "|" are skipped, the token ends at the next one.
    stripped = first.lstrip("|")
    status, _, perfdata = stripped.partition("|")
    perfdata = [perfdata]
    long_output = []
    in_perfdata = False
    for line in lines[1:]:
        if in_perfdata:
            perfdata.append(line)
        elif "|" in line:
            text, _, data = line.partition("|")
            long_output.append(text)
            perfdata.append(data)
            in_perfdata = True
        else:
            long_output.append(line)
    return status.strip(), long_output, " ".join(perfdata).strip()


def parse_perfdata(text):
    """The data by the guidelines' grammar, as (label, value, unit); raises ValueError."""
    data = []
    at = 0
    while at < len(text):
        if text[at] == " ":
            at += 1
            continue
        if text[at] == "'":
            label, at = "", at + 1
            while True:
                end = text.find("'", at)
                if end < 0:
                    raise ValueError("unclosed quote at %d: %r" % (at, text))
                label += text[at:end]
                if text[end + 1:end + 2] == "'":
                    label, at = label + "'", end + 2
                else:
                    at = end + 1
                    break
        else:
            end = text.find("=", at)
            if end < 0:
                raise ValueError("no '=' after %r" % text[at:])
            label, at = text[at:end], end
            if " " in label or "'" in label:
                raise ValueError("unquoted label %r" % label)
        if "=" in label:
            raise ValueError("'=' in label %r" % label)
        if text[at:at + 1] != "=":
            raise ValueError("no '=' after label %r" % label)
        end = text.find(" ", at)
        end = len(text) if end < 0 else end
        fields = text[at + 1:end].split(";")
        at = end
        match = VALUE.fullmatch(fields[0])
        if not match or match.group(2) not in UNITS:
            raise ValueError("value %r of %r" % (fields[0], label))
        if len(fields) > 5 or not all(THRESHOLD.fullmatch(f) for f in fields[1:]):
            raise ValueError("thresholds %r of %r" % (fields[1:], label))
        data.append((label, match.group(1), match.group(2)))
    return data


def report(code, status, long_output, data):
    """What a server takes from an answer, in the form the docstring gives."""
    text = "exit %d\nstatus %s\n" % (code, status)
    for line in long_output:
        text += "detail %s\n" % line.rstrip(" ")
    for label, value, unit in data:
        text += "perf %s\t%s\t%s\n" % (label, value, unit)
    return text


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    run = subprocess.run(argv[1:], stdin=subprocess.DEVNULL, capture_output=True)
    out = run.stdout.decode("latin-1")
    err = run.stderr.decode("latin-1")
    faults = []
    icinga = read_as_icinga(out + err, faults)
    nagios = read_as_nagios(out)
    if icinga[0].strip() != nagios[0]:
        faults.append("status: Icinga 2 reads %r, Nagios %r" % (icinga[0], nagios[0]))
    # Icinga 2 also shows what went to standard error, after the answer.
    err_lines = re.split(r"\r|\n", err.strip()) if err.strip() else []
    if icinga[1] != nagios[1] + err_lines:
        faults.append("long output: Icinga 2 reads %r, Nagios %r" % (icinga[1], nagios[1]))
    try:
        data = parse_perfdata(nagios[2])
        if parse_perfdata(icinga[2]) != data:
            faults.append("data: Icinga 2 reads %r, Nagios %r" % (icinga[2], nagios[2]))
    except ValueError as e:
        faults.append("data: %s" % e)
        data = []
    sys.stdout.buffer.write(report(run.returncode, nagios[0], nagios[1], data).encode("latin-1"))
    sys.stdout.flush()
    for fault in faults:
        print("plugin_runner: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
