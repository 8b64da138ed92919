"""The servers the serving benchmarks measure, each started in a benchmark world (bench/world.py)
on a port of its own and serving the same page bytes: Project1.exe and the bare WSAAsyncSelect
server under Wine, nginx with one worker, Python's http.server and a plain Node.js http server.
Each start function takes the world and the page (a whole HTTP response) and returns the server's
process and its port."""

import subprocess
import sys

import world

# The servers. All run at once, each on its own port, and the measurements take turns in rounds,
# so that a load that comes and goes on the machine falls on every server alike.
def start_project1(w, page):
    rig = w.rig("project1", {"a": page, "c": page, "s": page})
    rig.probe.quit()  # an operator robot is no part of serving
    rig.probe = None
    return rig.program, 80


def start_bare(w, page):
    (w.prefix.drive_c / "bare-page").write_bytes(page)
    process = w.start_windows_program("bare_server.exe", ["8081", "C:\\bare-page"], "bare.log")
    world.wait_listening(8081, process)
    return process, 8081


def start_nginx(w, page):
    home = w.rundir / "nginx"
    (home / "www").mkdir(parents=True)
    (home / "www" / "a.html").write_bytes(body_of(page))
    (home / "nginx.conf").write_text(f"""
daemon off;
master_process on;
worker_processes 1;
pid {home}/nginx.pid;
error_log {home}/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  default_type text/html;
  keepalive_timeout 0;
  server {{
    listen 127.0.0.1:8082;
    root {home}/www;
    location = / {{ try_files /a.html =404; }}
  }}
}}
""")
    process = subprocess.Popen(["nginx", "-p", str(home), "-e", str(home / "error.log"),
                                "-c", str(home / "nginx.conf")], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    world.wait_listening(8082, process)
    return process, 8082


def start_python(w, page):
    www = w.rundir / "python-www"
    www.mkdir()
    (www / "index.html").write_bytes(body_of(page))
    process = subprocess.Popen([sys.executable, "-m", "http.server", "8083", "--bind",
                                "127.0.0.1", "--directory", str(www)], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    world.wait_listening(8083, process)
    return process, 8083


NODE_SERVER = """
const http = require('http');
const body = require('fs').readFileSync(process.argv[2]);
http.createServer((request, response) => {
  response.writeHead(200, {'Content-Type': 'text/html', 'Content-Length': body.length,
                           'Connection': 'close'});
  response.end(body);
}).listen(Number(process.argv[1]), '127.0.0.1');
"""


def start_node(w, page):
    body_file = w.rundir / "node-page.html"
    body_file.write_bytes(body_of(page))
    process = subprocess.Popen(["node", "-e", NODE_SERVER, "8084", str(body_file)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    world.wait_listening(8084, process)
    return process, 8084


SERVERS = [("Project1.exe (Wine)", start_project1),
           ("bare WSAAsyncSelect (Wine)", start_bare),
           ("nginx, 1 worker", start_nginx),
           ("Python http.server", start_python),
           ("Node.js http", start_node)]


def body_of(page):
    return page.partition(b"\r\n\r\n")[2]

