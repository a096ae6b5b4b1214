#!/usr/bin/env python3
"""Forces one check of a service on a running Icinga 2 or Nagios 4, waits for its result and
prints what the server recorded of it.

usage: server_record.py icinga2 URL USER PASSWORD HOST SERVICE SECONDS
       server_record.py nagios4 COMMAND_FILE STATUS_FILE PERFDATA_FILE HOST SERVICE SECONDS

Icinga 2: the check is forced through the REST API (actions/reschedule-check with force), and
the result read back from the API: the check result's state, its output (the status line and
the long output, one text) and its performance data, one string a datum as Icinga split them.

Nagios 4: the check is forced through the command file (SCHEDULE_FORCED_SVC_CHECK), and the
result read back from status.dat (current_state, plugin_output, long_plugin_output) and from
the perfdata file, whose template must be
    $LASTSERVICECHECK$\\t$HOSTNAME$\\t$SERVICEDESC$\\t$SERVICEPERFDATA$\\t$SERVICESTATEID$
status.dat's own performance_data must be the same text, and the record keep its five fields
(a tab in the data would split it, as it splits every grapher's reading of the file).

It prints the record in the form of the plugin runner's report (plugin_runner.py), so that one
expectation serves both, one item a line:
    exit <the recorded state: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN>
    status <the status line>
    detail <each line of the long output, trailing blanks left off>
    perf <label>\\t<value>\\t<unit>   (each datum by the plugin guidelines' grammar)
and exits with 0; with 1 and the reason on standard error where a datum breaks the grammar or
the two records of Nagios differ; with 2 where no result came within SECONDS.
"""

import base64
import json
import os
import ssl
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_runner import parse_perfdata, report  # noqa: E402  one grammar, one report


class Timeout(Exception):
    pass


def record(state, text_lines, data_items):
    """The record as plugin_runner prints a report; the faults found in the data."""
    faults = []
    data = []
    for item in data_items:
        try:
            data += parse_perfdata(item)
        except ValueError as e:
            faults.append("data: %s" % e)
    status = text_lines[0].rstrip(" ") if text_lines else ""
    return report(state, status, text_lines[1:], data), faults


def icinga2(url, user, password, host, service, seconds):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE  # the server's certificate is the test's own, self-signed
    auth = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    name = host + "!" + service

    def call(method, path, body=None):
        request = urllib.request.Request(
            url + path, method=method, data=None if body is None else json.dumps(body).encode(),
            headers={"Accept": "application/json", "Authorization": auth})
        with urllib.request.urlopen(request, context=context, timeout=10) as answer:
            return json.loads(answer.read().decode("utf-8"))

    asked = time.time()
    call("POST", "/v1/actions/reschedule-check",
         {"type": "Service", "filter": "service.__name == name", "filter_vars": {"name": name},
          "force": True})
    deadline = asked + seconds
    while True:
        found = call("GET", "/v1/objects/services/" + urllib.parse.quote(name, safe="") +
                     "?attrs=last_check_result")
        result = found["results"][0]["attrs"]["last_check_result"]
        if result and result["execution_start"] >= asked:
            break
        if time.time() > deadline:
            raise Timeout("Icinga 2 recorded no check of %s within %d s" % (name, seconds))
        time.sleep(0.05)
    out, faults = record(int(result["state"]), result["output"].split("\n"),
                         result["performance_data"] or [])
    return out.encode("utf-8"), faults  # the API's texts are Unicode, sent in UTF-8


def nagios_blocks(path):
    """The servicestatus blocks of status.dat, each a dict of its fields."""
    blocks = []
    with open(path, "rb") as status:
        block = None
        for raw in status.read().decode("latin-1").split("\n"):
            line = raw.strip("\t")
            if line.endswith("{"):
                block = {} if line.startswith("servicestatus") else None
            elif line == "}":
                if block is not None:
                    blocks.append(block)
                block = None
            elif block is not None and "=" in line:
                key, _, value = line.partition("=")
                block[key] = value
    return blocks


def nagios_service(path, host, service):
    try:
        for block in nagios_blocks(path):
            if block.get("host_name") == host and block.get("service_description") == service:
                return block
    except FileNotFoundError:  # between Nagios' writes: it renames a new file into place
        pass
    return None


def unescape_nagios(text):
    """Nagios keeps the long output with each line end written \\n and each \\ written \\\\."""
    out, at = "", 0
    while at < len(text):
        if text[at] == "\\" and at + 1 < len(text) and text[at + 1] in "n\\":
            out += "\n" if text[at + 1] == "n" else "\\"
            at += 2
        else:
            out += text[at]
            at += 1
    return out


def nagios4(command_file, status_file, perfdata_file, host, service, seconds):
    deadline = time.time() + seconds
    before = nagios_service(status_file, host, service)
    # status.dat keeps whole seconds: the forced check begins in a later second than the last.
    last = int(before["last_check"]) if before else 0
    while int(time.time()) <= last:
        time.sleep(0.05)
    asked = int(time.time())
    fd = os.open(command_file, os.O_WRONLY | os.O_NONBLOCK)
    os.write(fd, ("[%d] SCHEDULE_FORCED_SVC_CHECK;%s;%s;%d\n" % (asked, host, service, asked))
             .encode())
    os.close(fd)
    while True:
        block = nagios_service(status_file, host, service)
        perf_line = None
        if block and int(block.get("last_check", "0")) >= asked:
            with open(perfdata_file, "rb") as records:
                for line in records.read().decode("latin-1").split("\n"):
                    if line.split("\t")[:3] == [block["last_check"], host, service]:
                        perf_line = line
        if perf_line is not None:
            break
        if time.time() > deadline:
            raise Timeout("Nagios 4 recorded no check of %s;%s within %d s" %
                          (host, service, seconds))
        time.sleep(0.05)
    fields = perf_line.split("\t")
    perfdata = fields[3]
    text = [block["plugin_output"]]
    if block.get("long_plugin_output"):
        text += unescape_nagios(block["long_plugin_output"]).split("\n")
    out, faults = record(int(block["current_state"]), text, [perfdata])
    out = out.encode("latin-1")  # back to the bytes as Nagios keeps them
    if len(fields) != 5 or fields[4] != block["current_state"]:
        faults.append("the perfdata file's record is not the five fields of the check: %r" %
                      perf_line)
    elif block.get("performance_data") != perfdata:
        faults.append("status.dat holds the data %r, the perfdata file %r" %
                      (block.get("performance_data"), perfdata))
    return out, faults


def main(argv):
    try:
        if len(argv) == 8 and argv[1] == "icinga2":
            out, faults = icinga2(*argv[2:7], int(argv[7]))
        elif len(argv) == 8 and argv[1] == "nagios4":
            out, faults = nagios4(*argv[2:7], int(argv[7]))
        else:
            print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
            return 2
    except Timeout as e:
        print("server_record: %s" % e, file=sys.stderr)
        return 2
    sys.stdout.buffer.write(out)
    sys.stdout.flush()
    for fault in faults:
        print("server_record: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
