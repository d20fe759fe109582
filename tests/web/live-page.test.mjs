// The live page in a real browser: a broker with the page, two PCs publishing
// simulated receivers (one monitoring, one recording), Debian's Chromium
// through playwright-core. The receivers appear with their values; one that
// falls silent turns red within 2 s; a screenshot is kept.
//   node live-page.test.mjs BUILD_DIR [SHOT_DIR]
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const SKIP = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const build = path.resolve(process.argv[2] || path.join(root, "build"));
const shots = process.argv[3] || build;
const chromium = "/usr/bin/chromium";

let playwright;
try {
  playwright = await import("playwright-core");
} catch (e) {
  console.log("SKIPPED: playwright-core is not installed (npm ci in tests/web)");
  process.exit(SKIP);
}
if (!fs.existsSync(chromium)) {
  console.log("SKIPPED: Chromium is not installed (" + chromium + ")");
  process.exit(SKIP);
}

const children = [];
function start(cmd, args, env = {}) {
  const child = spawn(cmd, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  child.out = "";
  child.err = "";
  child.stdout.on("data", (d) => (child.out += d));
  child.stderr.on("data", (d) => (child.err += d));
  children.push(child);
  return child;
}
function stopAll() {
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
}
process.on("exit", stopAll);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, test, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
}
function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}
function fail(message) {
  console.error("FAILED: " + message);
  for (const c of children) if (c.err) console.error("--- " + c.spawnargs.join(" ") + "\n" + c.err);
  stopAll();
  process.exit(1);
}

async function main() {
  const mqttPort = await freePort(), httpPort = await freePort();
  // Its accounts and configuration in a folder of the test's own, not the user's.
  const accounts = fs.mkdtempSync(path.join(os.tmpdir(), "zrq6930-dashboard-"));
  start(path.join(root, "scripts/dashboard"), ["--mqtt-port", String(mqttPort), "--http-port", String(httpPort)], { ZRQ6930_DASHBOARD_DIR: accounts });
  await until("the broker", () => new Promise((r) => { const s = net.connect(mqttPort, "127.0.0.1", () => { s.end(); r(true); }); s.on("error", () => r(false)); }), 10000);

  // Hall A: three receivers, the second silent from 12 s after its start on,
  // the third retuned on its front panel 4 s after it (795.000 to 795.125 MHz).
  const silentAfterMs = 12000;
  const simA = start(path.join(build, "zrq6930-sim"), ["--count", "3", "--fault", `2:silence=${silentAfterMs}:600000`, "--fault", "3:retune=4000:0:7:795125"]);
  const simAStart = Date.now();
  const simB = start(path.join(build, "zrq6930-sim"), ["--count", "2"]);
  await until("the simulators' ports", () => simA.out.split("\n").length > 3 && simB.out.split("\n").length > 2, 5000);
  const portsA = simA.out.trim().split("\n"), portsB = simB.out.trim().split("\n");
  const logs = fs.mkdtempSync(path.join(os.tmpdir(), "zrq6930-page-"));
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), "zrq6930-xdg-"));
  const broker = `mqtt://127.0.0.1:${mqttPort}`;
  const cli = path.join(build, "zrq6930");
  start(cli, ["monitor", "--seconds", "60", "--publish", broker, "--site", "hall-a"], { ZRQ6930_PORTS: portsA.join(":"), XDG_RUNTIME_DIR: runtime });
  start(cli, ["record", "--hours", "0.02", "--publish", broker, "--site", "hall-b"], { ZRQ6930_PORTS: portsB.join(":"), ZRQ6930_LOG_DIR: logs, XDG_RUNTIME_DIR: runtime });

  const browser = await playwright.chromium.launch({
    executablePath: chromium,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 390, height: 1400 }, permissions: ["notifications"] }); // a phone's width
    await page.goto(`http://127.0.0.1:${httpPort}/`);
    await until("five receivers on the page", async () => (await page.locator(".rx").count()) === 5, 15000);
    const cards = await page.locator(".rx").evaluateAll((els) => els.map((e) => ({ pc: e.dataset.pc, no: e.dataset.no, trouble: e.dataset.trouble, text: e.innerText })));
    const pcsShown = [...new Set(cards.map((c) => c.pc.split("/")[0]))].sort().join(",");
    if (pcsShown !== "hall-a,hall-b") fail("the PCs shown are " + pcsShown);
    for (const c of cards) {
      if (!/\d+\.\d{3} MHz/.test(c.text)) fail("no frequency on " + c.pc + " Rx " + c.no + ": " + c.text);
    }
    const recorded = cards.filter((c) => c.pc.startsWith("hall-b"));
    if (!recorded.every((c) => c.text.includes("dBµV"))) fail("the recording PC's receivers show no RF meters");
    if (!(await page.locator("#open-note").isVisible())) fail("the page does not say that its broker takes no account");
    if (!(await page.locator('section[data-pc^="hall-b"] .rec').innerText()).includes("recording")) fail("hall-b does not show that it records");

    // Messages shaped to break the page (a receivers list of objects, a time that is
    // an object, an alarm list of nonsense) cost nothing but their own PC's section.
    const { spawnSync } = await import("node:child_process");
    for (const [topic, message] of [["zrq6930/0/x/recording", '{"recording": true, "receivers": [{"toString": 0}]}'],
      ["zrq6930/0/y/recording", '{"recording": true, "since_ms": {}}'], ["zrq6930/0/z/rx/1/alarms", '[{"alarm": {}}, 7, null]'],
      ["zrq6930/0/w/rx/1/events", '[{"kind": {"toString": 0}}]']])
      spawnSync("mosquitto_pub", ["-p", String(mqttPort), "-r", "-t", topic, "-m", message]);
    await sleep(800);
    if ((await page.locator(".rx").count()) !== 5) fail("forged messages changed the receivers shown: " + (await page.locator(".rx").count()));
    if (!(await page.locator("#broker").innerText()).startsWith("live")) fail("the page is no longer live after forged messages");

    // The retuned receiver's alarm: a banner in words with an icon, acknowledged
    // from the page through the broker by the PC that raised it.
    await page.locator("#enable-alerts").click();
    await until("sound and notifications asked for", async () => await page.locator("#enable-alerts").isDisabled(), 5000);
    const changed = page.locator('.banner[data-alarm="changed"]');
    await until("the retune's banner", async () => (await changed.count()) === 1, 15000);
    const bannerText = await changed.innerText();
    if (!bannerText.includes("⚠") || !bannerText.includes("tuning changed") || !bannerText.includes("worst 795.125 MHz") || !/since \d/.test(bannerText))
      fail("the retune's banner says: " + bannerText);
    await changed.locator("button.ack").click();
    await until("the acknowledgement back from the PC", async () => (await changed.innerText()).includes("active, acknowledged"), 5000);
    if ((await changed.locator("button.ack").count()) !== 0) fail("an acknowledged alarm still offers Acknowledge");

    // The silent receiver: found by its port, as its number follows its channel.
    const silentPort = portsA[1];
    const silentCard = page.locator(".rx", { hasText: silentPort });
    const silenceAt = simAStart + silentAfterMs;
    if (Date.now() > silenceAt - 500) fail("the page took too long to come up to see the silence begin");
    await until("the silent receiver turning red", async () => (await silentCard.getAttribute("data-trouble")) !== "", silentAfterMs + 6000);
    const redAfter = Date.now() - silenceAt;
    console.log(`red ${redAfter} ms after the receiver fell silent`);
    if (redAfter > 2000) fail(`red only ${redAfter} ms after the receiver fell silent`);
    // Red is the silent receiver's alone: the others of its PC answer on. (At
    // least one: on a machine loaded enough a receiver misses its three tries.)
    const fine = await page.locator('section[data-pc^="hall-a"] .rx:not(.alarm)').count();
    if (fine < 1) fail("every receiver of hall-a is red, not the silent one alone");
    await page.screenshot({ path: path.join(shots, "live-page.png"), fullPage: true });
    const wide = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await wide.goto(`http://127.0.0.1:${httpPort}/`);
    await until("receivers on the wide page", async () => (await wide.locator(".rx").count()) === 5, 10000);
    await wide.screenshot({ path: path.join(shots, "live-page-wide.png"), fullPage: true });

    // The silent receiver is asked again and, after the delay, raises "no answer".
    await until("the silent receiver's banner", async () => (await page.locator('.banner[data-alarm="lost"]').count()) === 1, 20000); // a loaded machine is slow to judge

    // The monitoring PC ends: its page section says offline, and no alarm
    // (it stopped on purpose). The recording PC dies: its will pages.
    children[3].kill("SIGTERM");
    await until("hall-a offline", async () => (await page.locator('section[data-pc^="hall-a"].offline').count()) === 1, 5000);
    if ((await page.locator('.banner[data-alarm="pc-offline"][data-pc^="hall-a"]').count()) !== 0) fail("a PC that stopped on purpose raised pc-offline: " + (await page.evaluate(() => JSON.stringify([...pcs.values()].map((p) => ({ site: p.site, online: p.online, stopped: p.stopped, heard: Date.now() - p.heard }))))));
    await until("hall-a's alarms gone with the PC that judged them", async () => (await page.locator('.banner[data-pc^="hall-a"]').count()) === 0, 3000);
    children[4].kill("SIGKILL");
    const offline = page.locator('.banner[data-alarm="pc-offline"][data-pc^="hall-b"]');
    await until("hall-b's pc-offline banner", async () => (await offline.count()) === 1, 5000);
    if (!(await offline.getAttribute("data-pc")).startsWith("hall-b")) fail("pc-offline raised for " + (await offline.getAttribute("data-pc")));
    await page.screenshot({ path: path.join(shots, "live-page-alarms.png"), fullPage: true });
    await offline.locator("button.ack").click();
    await until("pc-offline acknowledged on the page", async () => (await offline.count()) === 0, 3000);

    // 2,000 PCs of one row each: the page draws the newest 200, counts the
    // rest, and answers at once.
    await page.evaluate(() => {
      for (let i = 0; i < 2000; ++i)
        client.publish("zrq6930/flood/host" + i + "/rx/1", JSON.stringify({ no: 1, port: "p" + "x".repeat(5000), frequency_khz: 606125, answering: true, seen_ms: Date.now() }));
    });
    await until("the flood counted", async () => /\d+ more PCs not shown/.test(await page.locator("#pcs").innerText()), 15000);
    const shownPcs = await page.locator("section[data-pc]").count();
    if (shownPcs > 200) fail(shownPcs + " PCs drawn after a flood of 2,000");
    const asked = Date.now();
    await page.evaluate(() => 1);
    if (Date.now() - asked > 1000) fail("the page took " + (Date.now() - asked) + " ms to answer after the flood");
    await signInAndMarkup(browser);
    console.log("PASSED");
  } finally {
    await browser.close();
    stopAll();
    fs.rmSync(logs, { recursive: true, force: true });
    fs.rmSync(runtime, { recursive: true, force: true });
  }
}

// The broker on the network (--lan, on 127.0.0.1 here): the page over https
// asks for an account, says so when the password is wrong and asks again
// (no loop of reconnections), and shows the receivers once signed in. Text
// from the broker that holds markup and script shows as text and runs nothing.
async function signInAndMarkup(browser) {
  const { spawnSync } = await import("node:child_process");
  const accounts = fs.mkdtempSync(path.join(os.tmpdir(), "zrq6930-dashboard-"));
  const env = { ...process.env, ZRQ6930_DASHBOARD_DIR: accounts };
  const dashboard = path.join(root, "scripts/dashboard");
  const added = spawnSync(dashboard, ["--add-user", "crew", "--role", "viewer"], { env, input: "right-one\n" });
  if (added.status !== 0) fail("--add-user: " + added.stderr);
  const [mqtt, http, mqtts, https, wss] = [await freePort(), await freePort(), await freePort(), await freePort(), await freePort()];
  start(dashboard, ["--lan", "--lan-address", "127.0.0.1", "--mqtt-port", String(mqtt), "--http-port", String(http), "--mqtts-port", String(mqtts),
    "--https-port", String(https), "--wss-port", String(wss)], { ZRQ6930_DASHBOARD_DIR: accounts });
  await until("the TLS page's listener", () => new Promise((r) => { const s = net.connect(https, "127.0.0.1", () => { s.end(); r(true); }); s.on("error", () => r(false)); }), 15000);
  const context = await browser.newContext({ ignoreHTTPSErrors: true }); // the dashboard's own self-signed certificate
  const page = await context.newPage();
  await page.goto(`https://127.0.0.1:${https}/index.html`);
  const form = page.locator("#login");
  await until("the sign-in form", async () => await form.isVisible(), 10000);
  if (!(await page.locator("#login-why").innerText()).includes("asks for an account")) fail("the form says: " + (await page.locator("#login-why").innerText()));
  await page.fill("#login-user", "crew");
  await page.fill("#login-password", "wrong-one");
  await page.click("#login button[type=submit]");
  await until("wrong password told", async () => (await form.isVisible()) && (await page.locator("#login-why").innerText()) === "Wrong user name or password.", 10000);
  await sleep(3000);
  if (!(await form.isVisible()) || (await page.locator("#broker").innerText()) !== "sign in to see the receivers") fail("after a wrong password the page did not stay at the form");
  await page.fill("#login-password", "right-one");
  await page.click("#login button[type=submit]");
  await until("live after signing in", async () => (await page.locator("#broker").innerText()).startsWith("live"), 10000);
  if (await page.locator("#open-note").isVisible()) fail("a page signed in over wss:// says its broker takes no account");
  const script = "<img src=x onerror=\"window.__ran=1\"><script>window.__ran=2</script>";
  const site = "<img src=x onerror=\"window.__ran=3\">"; // a topic level: no slash
  spawnSync("mosquitto_pub", ["-p", String(mqtt), "-r", "-t", "zrq6930/" + site + "/pc/rx/1", "-m",
    JSON.stringify({ no: 1, port: script, name: script, status: script, frequency_khz: 606125, answering: true, seen_ms: Date.now() })]);
  await until("the card of markup", async () => (await page.locator(".rx").count()) === 1, 10000);
  const text = await page.locator(".rx").innerText();
  const section = await page.locator("section[data-pc]").innerText();
  if (!section.includes(site) || !text.includes("<script>")) fail("markup was not shown as text: " + section);
  if ((await page.locator("#pcs img").count()) !== 0 || (await page.evaluate(() => window.__ran)) !== undefined) fail("markup from the broker became part of the page");
  await page.screenshot({ path: path.join(shots, "live-page-signed-in.png"), fullPage: true });
  await context.close();
  fs.rmSync(accounts, { recursive: true, force: true });
}

main().catch((e) => fail(e.stack || String(e)));
