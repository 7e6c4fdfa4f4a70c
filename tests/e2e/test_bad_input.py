"""Hostile input through the real web view: the service's page sends the host raw requests
on the ipc scheme and raw messages over the fallback channel that break the transport one
item at a time, bodies of 10 MB, and calls from embedded frames that do not hold the run's
key. Each gets its answer (a plain-text description, a console error, or nothing at all),
and the next good call from the page still works."""

import json
import statistics

import harness

# The page cannot know the run's invoke key. Defects of the transport are answered
# before the key is compared, so these requests carry a made-up one; where a request
# has no defect, the made-up key is what gets it dropped.
MADE_UP_KEY = "made-up-key-of-the-page"
PENDING_MS = 1500  # how long a call must stay unanswered to count as dropped
MB = 1 << 20
NOT_FOUND = "Файл не найден в «Загрузках»: "

# Installed once in the main page: console errors are collected (the host writes its
# refusals of fallback messages there), and a few helpers run the cases.
PAGE_HELPERS = """(() => {
  const internals = window.__HOST_INTERNALS__;
  const errors = [];
  const originalError = console.error.bind(console);
  console.error = (...args) => { errors.push(args.map(String).join(' ')); originalError(...args); };
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const settle = async (promise) => {
    try { return { ok: await promise }; } catch (error) {
      return { error: typeof error === 'string' ? error : `not a string: ${error}` };
    }
  };
  const within = (promise, ms) => Promise.race([promise,
    sleep(ms).then(() => 'pending')]);
  async function raw(path, init) {
    try {
      const response = await fetch(`ipc://localhost/${path}`, init);
      return { status: response.status, outcome: response.headers.get('Ipc-Outcome'),
        type: response.headers.get('Content-Type'), text: await response.text() };
    } catch (failure) {
      return { failed: failure.name };
    }
  }
  async function nextError(before, ms) {
    const deadline = Date.now() + ms;
    while (errors.length === before && Date.now() < deadline) await sleep(20);
    return errors.slice(before);
  }
  // An envelope with live callback ids in place of $OK and $ERR: if the host answered
  // it, `fired` would say so.
  function envelope(template) {
    const fired = [];
    const ok = internals.transformCallback((value) => fired.push(['ok', value]), true);
    const error = internals.transformCallback((value) => fired.push(['error', value]), true);
    return { text: template.replaceAll('$OK', ok).replaceAll('$ERR', error), fired };
  }
  window.badInput = {
    errors, raw, nextError, settle, sleep, within, envelope,
    good: () => settle(internals.invoke('download_dir')),
    call: (name, payload) => settle(internals.invoke(name, payload)),
  };
  return true;
})()"""


def js(value):
    return json.dumps(value, ensure_ascii=False)


def not_allowed(command):
    return {"error": f"Command {command} not allowed by ACL"}


def vm_rss_kb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


class BadInput(harness.E2ETestCase):
    def start_page(self):
        app, _ = self.start_and_load()
        self.app = app
        self.main_client = self.fixture.current_client
        self.assertTrue(self.page(PAGE_HELPERS))
        return app

    def page(self, code, timeout=60):
        return self.fixture.run_js(code, timeout=timeout, client=self.main_client)

    def downloads(self):
        return str(self.desktop.home / "Downloads")

    def assert_next_good_call_works(self):
        self.assertEqual(self.page("badInput.good()"), {"ok": self.downloads()})

    def wrong_key_lines(self):
        return [line for line in self.app.stderr.splitlines() if "wrong invoke key" in line]

    # --- the ipc scheme ------------------------------------------------------------------------
    def raw_request(self, path="download_dir", method="POST", drop=(), headers=None, body="'{}'"):
        sent = {"Content-Type": "application/json", "Ipc-Callback": "1", "Ipc-Error": "2",
                "Ipc-Invoke-Key": MADE_UP_KEY, **(headers or {})}
        for name in drop:
            del sent[name]
        init = f"{{ method: {js(method)}, headers: {js(sent)}" + (f", body: {body} }}" if body else " }")
        return self.page(f"badInput.raw({js(path)}, {init})")

    def test_raw_requests_on_the_ipc_scheme(self):
        self.start_page()
        # Origin is not among the cases: the web view adds it to every request, and a
        # page can neither remove nor replace it.
        id_defect = 'the {} header "{}" is not an unsigned 32-bit number'
        cases = [  # case, request, the plain-text description that comes back
            ("no callback id", dict(drop=["Ipc-Callback"]), "the request has no Ipc-Callback header"),
            ("no error id", dict(drop=["Ipc-Error"]), "the request has no Ipc-Error header"),
            ("no invoke key", dict(drop=["Ipc-Invoke-Key"]), "the request has no Ipc-Invoke-Key header"),
            ("no command name", dict(path=""), "the request names no command"),
            ("GET instead of POST", dict(method="GET", body=None), "calls are made with POST, not GET"),
            ("unsupported content type text/xml", dict(headers={"Content-Type": "text/xml"}),
             'unsupported content type "text/xml": expected application/json or application/octet-stream'),
            ("JSON body that does not parse", dict(body=js('{"name": ')), "the request's JSON body does not parse"),
            ("JSON body with invalid UTF-8 bytes",  # {"n":"\xff"}
             dict(body="new Uint8Array([123, 34, 110, 34, 58, 34, 255, 34, 125])"),
             "the request's JSON body does not parse"),
            ("callback id 2^32", dict(headers={"Ipc-Callback": "4294967296"}),
             id_defect.format("Ipc-Callback", "4294967296")),
            ("error id -1", dict(headers={"Ipc-Error": "-1"}), id_defect.format("Ipc-Error", "-1")),
            ("callback id 0x10", dict(headers={"Ipc-Callback": "0x10"}), id_defect.format("Ipc-Callback", "0x10")),
            ("callback id empty", dict(headers={"Ipc-Callback": ""}), id_defect.format("Ipc-Callback", "")),
        ]
        for case, request, description in cases:
            with self.subTest(case):
                answer = self.raw_request(**request)
                self.assertEqual(answer, {"status": 400, "outcome": "error", "type": "text/plain; charset=utf-8",
                                          "text": description})
                self.assert_next_good_call_works()
                harness.record_outcome("Bad input", f"ipc request: {case}",
                                       f"400, \"{description}\"; next call answered")
        self.assertEqual(self.wrong_key_lines(), [], "every defect was answered before the key was compared")

    def test_names_with_a_nul_byte_or_a_lone_surrogate(self):
        recorder = self.desktop.record_default_handler()
        self.start_page()
        (self.desktop.home / "Downloads").mkdir()
        (self.desktop.home / "Downloads" / "report.txt").write_text("report")
        outside = "путь вне каталога «Загрузки»"
        # The system reads a path only up to a NUL byte: "..\0" would reach it as the
        # home folder.
        cases = [
            ("name \"..\\0\" to open_download", "open_download", {"name": "..\0"}, {"error": outside}),
            ("name \"..\\0\" to reveal_download", "reveal_download", {"name": "..\0"}, {"error": outside}),
            ("name \"report.txt\\0\" to open_download", "open_download", {"name": "report.txt\0"}, {"error": outside}),
        ]
        for case, command, payload, expected in cases:
            with self.subTest(case):
                self.assertEqual(self.page(f"badInput.call({js(command)}, {js(payload)})"), expected)
                self.assert_next_good_call_works()
        # The default handler works, and it was started for the good file only.
        self.assertEqual(self.page("badInput.call('open_download', { name: 'report.txt' })"), {"ok": None})
        report = str(self.desktop.home / "Downloads" / "report.txt")
        harness.wait_until(lambda: recorder.lines(), 30, "the default handler to be started")
        self.assertEqual(recorder.lines(), [report])
        for case, *_ in cases:
            harness.record_outcome("Bad input", case, f"refused: \"{outside}\"; the default handler was started "
                                                      "only for a good file opened afterwards")

        # A string with a lone UTF-16 surrogate is not valid Unicode: its JSON does
        # not parse on the host, and the call is rejected with that description.
        answer = self.page("badInput.call('open_download', { name: 'a\\uD800b' })")
        self.assertEqual(answer, {"error": "the request's JSON body does not parse"})
        self.assert_next_good_call_works()
        harness.record_outcome("Bad input", "name with a lone UTF-16 surrogate, through the page's bridge",
                               "rejected: \"the request's JSON body does not parse\"; next call answered")

    def test_command_names_that_are_not_plain(self):
        self.start_page()
        # Through the page's own bridge, so that the key is right and the name is judged.
        cases = [
            ("percent-escape in the name", "download%5Fdir", not_allowed("download%5Fdir")),
            ("name with a slash and dots", "../download_dir", not_allowed("../download_dir")),
            ("Cyrillic letter in the name", "dоwnload_dir", not_allowed("dоwnload_dir")),
            ("name of 100,000 characters", "d" * 100_000, not_allowed("d" * 100_000)),
        ]
        for case, name, expected in cases:
            with self.subTest(case):
                self.assertEqual(self.page(f"badInput.call({js(name)})"), expected)
                self.assert_next_good_call_works()
                harness.record_outcome("Bad input", f"command name: {case}",
                                       "refused by the access check under the name as sent, not decoded twice")

        # Bytes that are not UTF-8 can only come as raw escapes; with a made-up key the
        # call is decoded, reaches admission and is dropped there, as any wrong key is.
        for index, path in enumerate(["%FF%FEdownload_dir", "download_dir%C3", "%ED%A0%80"]):
            with self.subTest(path):
                key = f"utf8-{index:02d}-{MADE_UP_KEY}"
                call = f"badInput.raw({js(path)}, {{ method: 'POST', headers: {{ 'Content-Type': 'application/json', " \
                       f"'Ipc-Callback': '1', 'Ipc-Error': '2', 'Ipc-Invoke-Key': {js(key)} }}, body: '{{}}' }})"
                self.page(f"(window.pendingCall = {call}, true)")
                harness.wait_until(lambda: any(f'"{key[:8]}..."' in line for line in self.wrong_key_lines()), 30,
                                   f"the host to drop the call to {path}")
                self.assertEqual(self.page(f"badInput.within(window.pendingCall, {PENDING_MS})"), "pending")
                self.assert_next_good_call_works()
                harness.record_outcome("Bad input", f"command name with invalid UTF-8 ({path}), made-up key",
                                       "decoded, dropped at the key check with a stderr line; stays pending; "
                                       "next call answered")

    def test_bodies_of_ten_megabytes(self):
        app = self.start_page()
        shown = len(NOT_FOUND) + 40  # how much of a long error text the page hands back
        cases = [  # case, command, payload expression, what the call answers
            ("10 MB JSON payload to download_dir", "download_dir", f"{{ filler: 'x'.repeat({10 * MB}) }}",
             {"ok": self.downloads()}),
            ("10 MB raw bytes to open_download", "open_download", f"new Uint8Array({10 * MB})",
             {"error": "invalid args `name` for command `open_download`: command open_download expected a value "
                       "for key name but the IPC call used a bytes payload"}),
            ("10 MB name to open_download", "open_download", f"{{ name: 'x'.repeat({10 * MB}) }}",
             {"error": NOT_FOUND + "x" * 40, "length": len(NOT_FOUND) + 10 * MB}),
        ]
        rounds = 8
        for case, command, payload, expected in cases:
            with self.subTest(case):
                sizes = []
                for _ in range(rounds):
                    answer = self.page(f"""badInput.call({js(command)}, {payload}).then((answer) =>
                        answer.error && answer.error.length > 1000
                          ? {{ error: answer.error.slice(0, {shown}), length: answer.error.length }} : answer)""",
                                       timeout=120)
                    self.assertEqual(answer, expected)
                    sizes.append(vm_rss_kb(app.pid))
                self.assert_next_good_call_works()
                # The allocator may take a step of a few bodies once (it moves its
                # threshold for large blocks), then reuses what it holds. A body kept
                # per call would add 10 MB with every call: to the typical step from
                # one call to the next, and to the whole run.
                steps = [(after - before) / 1024 for before, after in zip(sizes, sizes[1:])]
                self.assertLess(statistics.median(steps), 3, f"host memory after each call (KB): {sizes}")
                self.assertLess((sizes[-1] - sizes[1]) / 1024, 45, f"host memory after each call (KB): {sizes}")
                harness.record_outcome("Bad input", case,
                                       f"answered {rounds} times; host RSS {sizes[0] // 1024} MB after the first call, "
                                       f"{sizes[1] // 1024} MB after the second, {sizes[-1] // 1024} MB after the last")

    # --- the fallback channel --------------------------------------------------------------
    def test_messages_over_the_fallback_channel(self):
        self.start_page()
        no_ids = 'the ipc message has no valid "callback" and "error" ids'
        not_object = "the ipc message is not a JSON object"
        good = '"cmd":"download_dir","payload":{},"options":{}'
        key = f'"invokeKey":"{MADE_UP_KEY}"'
        cases = [  # case, message, the console error the host writes
            ("not JSON", "download_dir, please", not_object),
            ("JSON but not an object", "[1, 2, 3]", not_object),
            ("empty text", "", not_object),
            ("no command name", '{"callback":$OK,"error":$ERR,"payload":{},' + key + "}",
             'the ipc message has no command name ("cmd")'),
            ("empty command name", '{"cmd":"","callback":$OK,"error":$ERR,' + key + "}",
             'the ipc message has no command name ("cmd")'),
            ("no callback id", "{" + good + ',"error":$ERR,' + key + "}", no_ids),
            ("no error id", "{" + good + ',"callback":$OK,' + key + "}", no_ids),
            ("callback id 2^32", "{" + good + ',"callback":4294967296,"error":$ERR,' + key + "}", no_ids),
            ("error id -1", "{" + good + ',"callback":$OK,"error":-1,' + key + "}", no_ids),
            ("callback id 1.5", "{" + good + ',"callback":1.5,"error":$ERR,' + key + "}", no_ids),
            ("callback id as text", "{" + good + ',"callback":"$OK","error":$ERR,' + key + "}", no_ids),
            ("no invoke key", "{" + good + ',"callback":$OK,"error":$ERR}', "the ipc message has no invoke key"),
            ("invoke key not text", "{" + good + ',"callback":$OK,"error":$ERR,"invokeKey":12}',
             "the ipc message has no invoke key"),
            ("lone UTF-16 surrogate in the payload",
             '{"cmd":"open_download","callback":$OK,"error":$ERR,"payload":{"name":"\\ud800"},' + key + "}",
             not_object),
        ]
        for case, template, console_error in cases:
            with self.subTest(case):
                outcome = self.page(f"""(async () => {{
                    const message = badInput.envelope({js(template)});
                    const before = badInput.errors.length;
                    window.ipc.postMessage(message.text);
                    const errors = await badInput.nextError(before, 20000);
                    await badInput.sleep({PENDING_MS});
                    return {{ errors, fired: message.fired }};
                }})()""")
                self.assertEqual(outcome, {"errors": [console_error], "fired": []})
                self.assert_next_good_call_works()
                harness.record_outcome("Bad input", f"fallback message: {case}",
                                       f"console error \"{console_error}\"; no answer for {PENDING_MS} ms; "
                                       "next call answered")

        # A message that is not text is ignored: the text message sent after it is the
        # first one the host refuses.
        outcome = self.page(f"""(async () => {{
            const message = badInput.envelope('[$OK, $ERR]');
            const [callback, error] = JSON.parse(message.text);
            const before = badInput.errors.length;
            window.webkit.messageHandlers.ipc.postMessage({{ cmd: 'download_dir', callback, error, payload: {{}},
              invokeKey: {js(MADE_UP_KEY)} }});
            window.ipc.postMessage('after the object');
            await badInput.nextError(before, 20000);
            await badInput.sleep({PENDING_MS});
            return {{ errors: badInput.errors.slice(before), fired: message.fired }};
        }})()""")
        self.assertEqual(outcome, {"errors": [not_object], "fired": []})
        self.assert_next_good_call_works()
        harness.record_outcome("Bad input", "fallback message: an object instead of text",
                               "ignored (no console error, no answer); next call answered")
        self.assertEqual(self.wrong_key_lines(), [], "no message reached the key check")

    # --- embedded frames -------------------------------------------------------------------
    def test_calls_from_embedded_frames_without_the_key(self):
        self.start_page()
        frames = {"same origin": self.fixture.url("/second.html"),
                  "second origin": f"https://127.0.0.1:{self.fixture.port}/second.html"}
        after = self.fixture.report_count()
        self.page("(" + " , ".join(
            f"document.body.append(Object.assign(document.createElement('iframe'), {{ src: {js(url)} }}))"
            for url in frames.values()) + ", true)")
        loaded = {which: self.fixture.wait_report("loaded", lambda r, url=url: r.get("href") == url, 60, after)
                  for which, url in frames.items()}
        clients = {which: report["client"] for which, report in loaded.items()}
        self.assertEqual(self.fixture.run_js("typeof window.__HOST_INTERNALS__ + ' ' + typeof window.ipc",
                                             client=clients["same origin"]), "undefined undefined")

        request = ("fetch('ipc://localhost/download_dir', { method: 'POST', headers: { 'Content-Type': "
                   "'application/json', 'Ipc-Callback': '1', 'Ipc-Error': '2' }, body: '{}' })"
                   ".then(async (r) => ({ status: r.status, text: await r.text() }), (e) => ({ failed: e.name }))")
        expected = {"same origin": {"status": 400, "text": "the request has no Ipc-Invoke-Key header"},
                    # The host lets no page of that origin read its answers.
                    "second origin": {"failed": "TypeError"}}
        for which, client in clients.items():
            with self.subTest(f"ipc request from a frame of the {which}"):
                self.assertEqual(self.fixture.run_js(request, client=client), expected[which])
                self.assert_next_good_call_works()
                harness.record_outcome("Bad input", f"ipc request from a frame of the {which}, no key",
                                       "400, \"the request has no Ipc-Invoke-Key header\"" if which == "same origin"
                                       else "the frame cannot read any answer (TypeError); next call answered")

        # The frames can reach the message handler, not the page's bridge: the host
        # refuses the envelope in the main page's console and answers nothing, even to
        # callback ids that the main page has registered.
        for which, client in clients.items():
            with self.subTest(f"fallback message from a frame of the {which}"):
                ids = self.page("(window.frameCall = badInput.envelope('[$OK, $ERR]'), "
                                "[JSON.parse(frameCall.text), badInput.errors.length])")
                (ok, error), before = ids
                posted = self.fixture.run_js(
                    f"(window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({{ cmd: 'download_dir', "
                    f"callback: {ok}, error: {error}, payload: {{}} }})), true)", client=client)
                self.assertTrue(posted)
                outcome = self.page(f"""badInput.nextError({before}, 20000).then(async (errors) => {{
                    await badInput.sleep({PENDING_MS});
                    return {{ errors, fired: frameCall.fired }};
                }})""")
                self.assertEqual(outcome, {"errors": ["the ipc message has no invoke key"], "fired": []})
                self.assert_next_good_call_works()
                harness.record_outcome("Bad input", f"fallback message from a frame of the {which}, no key",
                                       f"console error \"the ipc message has no invoke key\"; no answer for "
                                       f"{PENDING_MS} ms; next call answered")

if __name__ == "__main__":
    harness.main()
