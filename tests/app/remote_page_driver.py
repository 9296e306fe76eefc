#!/usr/bin/env python3
"""Drives headless Chromium through the DevTools protocol over --remote-debugging-pipe, for the
remote-control page's tests. Reads one JSON command a line on standard input and answers each with
one JSON line on standard output:
  {"cmd": "open", "url": U, "width": W, "height": H}  a new page of that size, loaded
  {"cmd": "eval", "expr": E}                          E's value (promises awaited)
  {"cmd": "mouse", "events": [[type, x, y], ...]}     mousePressed / mouseMoved / mouseReleased
  {"cmd": "shot", "path": P}                          a PNG of the page
  {"cmd": "dialogs"}                                  how many JavaScript dialogs opened
  {"cmd": "quit"}
Standard library only."""
import json
import os
import subprocess
import sys
import threading

browser, profile = sys.argv[1], sys.argv[2]

to_browser_r, to_browser_w = os.pipe()
from_browser_r, from_browser_w = os.pipe()


def child_fds():
    # The browser reads commands on descriptor 3 and writes answers on 4.
    os.dup2(to_browser_r, 3)
    os.dup2(from_browser_w, 4)


process = subprocess.Popen(
    [browser, "--headless=new", "--no-sandbox", "--remote-debugging-pipe", "--user-data-dir=" + profile,
     "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
     "--disable-background-networking", "--disable-sync", "--mute-audio", "about:blank"],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(os.path.join(profile, "browser.log"), "w"),
    preexec_fn=child_fds, pass_fds=(3, 4))
os.close(to_browser_r)
os.close(from_browser_w)

lock = threading.Condition()
answers = {}
dialogs = []
loaded = set()
next_id = [0]
session = [None]


def send(method, params=None, in_session=True):
    with lock:
        next_id[0] += 1
        ident = next_id[0]
    message = {"id": ident, "method": method, "params": params or {}}
    if in_session and session[0]:
        message["sessionId"] = session[0]
    os.write(to_browser_w, json.dumps(message).encode() + b"\0")
    with lock:
        if not lock.wait_for(lambda: ident in answers, timeout=30):
            raise RuntimeError("no answer to " + method)
        answer = answers.pop(ident)
    if "error" in answer:
        raise RuntimeError(method + ": " + json.dumps(answer["error"]))
    return answer.get("result", {})


def read_messages():
    pending = b""
    while True:
        chunk = os.read(from_browser_r, 65536)
        if not chunk:
            return
        pending += chunk
        while b"\0" in pending:
            raw, pending = pending.split(b"\0", 1)
            message = json.loads(raw)
            with lock:
                if "id" in message:
                    answers[message["id"]] = message
                elif message.get("method") == "Page.javascriptDialogOpening":
                    dialogs.append(message["params"].get("message", ""))
                    threading.Thread(target=dismiss, args=(message.get("sessionId"),)).start()
                elif message.get("method") == "Page.loadEventFired":
                    loaded.add(message.get("sessionId"))
                lock.notify_all()


def dismiss(session_id):
    with lock:
        next_id[0] += 1
        ident = next_id[0]
    os.write(to_browser_w, json.dumps({"id": ident, "method": "Page.handleJavaScriptDialog",
                                       "params": {"accept": True}, "sessionId": session_id}).encode() + b"\0")


threading.Thread(target=read_messages, daemon=True).start()


def open_page(url, width, height):
    target = send("Target.createTarget", {"url": "about:blank"}, in_session=False)["targetId"]
    session[0] = send("Target.attachToTarget", {"targetId": target, "flatten": True},
                      in_session=False)["sessionId"]
    send("Page.enable")
    send("Runtime.enable")
    send("Emulation.setDeviceMetricsOverride",
         {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    with lock:
        loaded.discard(session[0])
    send("Page.navigate", {"url": url})
    with lock:
        lock.wait_for(lambda: session[0] in loaded, timeout=30)
    return True


def evaluate(expression):
    result = send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
    if "exceptionDetails" in result:
        raise RuntimeError(json.dumps(result["exceptionDetails"]))
    return result["result"].get("value")


def mouse(events):
    for kind, x, y in events:
        params = {"type": kind, "x": x, "y": y, "button": "left", "buttons": 1 if kind != "mouseReleased" else 0}
        if kind != "mouseMoved":
            params["clickCount"] = 1
        send("Input.dispatchMouseEvent", params)
    return True


def shot(path):
    import base64
    data = send("Page.captureScreenshot", {"format": "png"})["data"]
    with open(path, "wb") as out:
        out.write(base64.b64decode(data))
    return True


for line in sys.stdin:
    command = json.loads(line)
    try:
        kind = command["cmd"]
        if kind == "open":
            value = open_page(command["url"], command.get("width", 390), command.get("height", 844))
        elif kind == "eval":
            value = evaluate(command["expr"])
        elif kind == "mouse":
            value = mouse(command["events"])
        elif kind == "shot":
            value = shot(command["path"])
        elif kind == "dialogs":
            with lock:
                value = len(dialogs)
        elif kind == "quit":
            break
        else:
            raise RuntimeError("unknown command " + kind)
        print(json.dumps({"ok": True, "value": value}), flush=True)
    except Exception as error:  # every failure is an answer the test reports
        print(json.dumps({"ok": False, "error": str(error)}), flush=True)

try:
    send("Browser.close", in_session=False)
except Exception:
    pass
try:
    process.wait(timeout=10)
except subprocess.TimeoutExpired:
    process.kill()
    process.wait()
