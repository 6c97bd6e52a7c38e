// SPDX-License-Identifier: MIT
// The three browser engines, each driven through the tool that drives it headless with the
// browser of its Debian package, behind one small interface, so that every page test and the web
// benchmark run the same steps in Chromium, Firefox and WebKit:
//
//   const engine = engines.chromium;   // or .firefox, .webkit
//   engine.missing()                   // why it cannot run here, or null
//   const browser = await engine.launch();
//   const page = await browser.open(url);
//   await page.evaluate(fn, ...args)   // fn (a function, or its source) runs in the page,
//                                      // awaited there; JSON in and out
//   await page.errors()                // every uncaught error, unhandled rejection and console
//                                      // error of the page so far
//   await page.run(source)             // a script of the test's own, run in the page as the
//                                      // tool runs it, beyond the page's own policy
//   await page.setFiles(selector, paths); await page.press("Tab"); await page.screenshot(path)
//   await page.savedName(selector)     // the name the browser would save the download of a
//                                      // click on `selector` under; null where the driver
//                                      // cannot tell (Firefox's, WebKit's)
//   await page.close(); await browser.close();
//
// Chromium: Debian's chromium through playwright-core. Firefox: Debian's firefox-esr through
// puppeteer-core, over WebDriver BiDi. WebKit: Debian's WebKitGTK MiniBrowser through its
// WebKitWebDriver and selenium-webdriver; it needs a display (xvfb-run). No tool downloads a
// browser of its own.
"use strict";

const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");

const VIEWPORT = { width: 1280, height: 1000 };

// The browser's own programs, as Debian installs them.
const CHROMIUM = "/usr/bin/chromium";
const FIREFOX = "/usr/bin/firefox-esr";
const WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver";

function minibrowser() {
  const listed = spawnSync("dpkg", ["-L", "libwebkit2gtk-4.1-0"], { encoding: "utf8" });
  return (listed.stdout || "").split("\n").find((file) => file.endsWith("/MiniBrowser")) || null;
}

function missingProgram(program, packageName) {
  return fs.existsSync(program) ? null : `${program} is missing (Debian package ${packageName})`;
}

function missingModule(name) {
  try {
    require.resolve(name);
    return null;
  } catch {
    return `the npm package ${name} is missing (npm ci in tests/web)`;
  }
}

// A function and its arguments as a script that any engine runs and awaits.
function script(fn, args) {
  return `(${fn}).apply(null, ${JSON.stringify(args)})`;
}

// The drivers' own limits on one call, far above every deadline of the tests' own, so that a
// test's wait, which names what it waited for, always speaks first.
const DRIVER_LIMIT_MILLISECONDS = 3600_000;

// Collects what goes wrong in the page's own script, for every engine alike: uncaught errors,
// unhandled rejections and console errors, from the moment it is called.
function watchErrors() {
  window.pageErrors = [];
  addEventListener("error", (event) => window.pageErrors.push(`error: ${event.message}`));
  addEventListener("unhandledrejection", (event) =>
    window.pageErrors.push(`unhandled rejection: ${event.reason}`),
  );
  const consoleError = console.error;
  console.error = (...args) => {
    window.pageErrors.push(`console error: ${args.join(" ")}`);
    consoleError.apply(console, args);
  };
}

// The errors a driver saw on the page from its start, and those the page collected itself.
function errorsOf(seen, evaluate) {
  return async () => [...seen, ...(await evaluate(() => window.pageErrors ?? []))];
}

const chromium = {
  name: "chromium",
  missing: () => missingProgram(CHROMIUM, "chromium") || missingModule("playwright-core"),
  async launch() {
    const browser = await require("playwright-core").chromium.launch({
      executablePath: CHROMIUM,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
    return {
      async open(url) {
        const page = await browser.newPage({ viewport: VIEWPORT });
        page.setDefaultTimeout(DRIVER_LIMIT_MILLISECONDS);
        const seen = [];
        page.on("pageerror", (error) => seen.push(`error: ${error.message}`));
        page.on("console", (message) => {
          if (message.type() === "error") seen.push(`console error: ${message.text()}`);
        });
        await page.goto(url);
        await page.evaluate(watchErrors);
        const evaluate = (fn, ...args) => page.evaluate(script(fn, args));
        return {
          evaluate,
          errors: errorsOf(seen, evaluate),
          run: (source) => page.evaluate(source),
          setFiles: (selector, paths) => page.setInputFiles(selector, paths),
          async savedName(selector) {
            const [download] = await Promise.all([
              page.waitForEvent("download"),
              page.click(selector),
            ]);
            const name = download.suggestedFilename();
            await download.cancel();
            return name;
          },
          press: (key) => page.keyboard.press(key),
          screenshot: (path) => page.screenshot({ path }),
          close: () => page.close(),
        };
      },
      close: () => browser.close(),
    };
  },
};

const firefox = {
  name: "firefox",
  missing: () => missingProgram(FIREFOX, "firefox-esr") || missingModule("puppeteer-core"),
  async launch() {
    const browser = await require("puppeteer-core").launch({
      browser: "firefox",
      executablePath: FIREFOX,
      headless: true,
      protocolTimeout: DRIVER_LIMIT_MILLISECONDS,
      // No updates, telemetry or remote settings: this machine's network is closed.
      extraPrefsFirefox: {
        "app.update.enabled": false,
        "datareporting.policy.dataSubmissionEnabled": false,
        "network.connectivity-service.enabled": false,
      },
    });
    return {
      async open(url) {
        const page = await browser.newPage();
        page.setDefaultTimeout(DRIVER_LIMIT_MILLISECONDS);
        const seen = [];
        page.on("pageerror", (error) => seen.push(`error: ${error.message}`));
        page.on("console", (message) => {
          if (message.type() === "error") seen.push(`console error: ${message.text()}`);
        });
        await page.setViewport(VIEWPORT);
        await page.goto(url);
        await page.evaluate(watchErrors);
        const evaluate = (fn, ...args) => page.evaluate(script(fn, args));
        return {
          evaluate,
          errors: errorsOf(seen, evaluate),
          run: (source) => page.evaluate(source),
          async setFiles(selector, paths) {
            await (await page.$(selector)).uploadFile(...[paths].flat());
          },
          savedName: async () => null,
          press: (key) => page.keyboard.press(key === "Space" ? " " : key),
          screenshot: (path) => page.screenshot({ path }),
          close: () => page.close(),
        };
      },
      close: () => browser.close(),
    };
  },
};

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function untilListening(port, driver) {
  for (let tries = 0; tries < 200; ++tries) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended (${driver.exitCode})`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => socket.end(() => resolve(true)));
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

const webkit = {
  name: "webkit",
  missing: () =>
    missingProgram(WEBKIT_DRIVER, "webkit2gtk-driver") ||
    (minibrowser() ? null : "MiniBrowser is missing (Debian package " + "libwebkit2gtk-4.1-0)") ||
    (process.env.DISPLAY ? null : "no display: run it under xvfb-run -a") ||
    missingModule("selenium-webdriver"),
  async launch() {
    const { Builder, By, Key } = require("selenium-webdriver");
    const port = await freePort();
    const service = spawn(WEBKIT_DRIVER, [`--port=${port}`], { stdio: "ignore" });
    await untilListening(port, service);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: minibrowser(), args: ["--automation"] },
      })
      .build();
    await driver
      .manage()
      .setTimeouts({ script: DRIVER_LIMIT_MILLISECONDS, pageLoad: DRIVER_LIMIT_MILLISECONDS });
    await driver.manage().window().setRect(VIEWPORT);
    // One window: each page replaces the one before.
    return {
      async open(url) {
        await driver.get(url);
        await driver.executeScript(`(${watchErrors})()`);
        const evaluate = (fn, ...args) =>
          driver
            .executeAsyncScript(
              `const done = arguments[arguments.length - 1];
           Promise.resolve().then(() => ${script(fn, args)})
             .then(done, (error) => done({ thrown: String(error) }));`,
            )
            .then((result) => {
              if (result && result.thrown) throw new Error(result.thrown);
              return result;
            });
        return {
          evaluate,
          errors: errorsOf([], evaluate),
          run: (source) => driver.executeScript(source),
          async setFiles(selector, paths) {
            // The driver adds the files to those chosen before: a choice replaces them.
            const input = await driver.findElement(By.css(selector));
            await driver.executeScript("arguments[0].value = '';", input);
            await input.sendKeys([paths].flat().join("\n"));
          },
          savedName: async () => null,
          press: (key) => driver.actions().sendKeys(Key[key.toUpperCase()]).perform(),
          async screenshot(path) {
            fs.writeFileSync(path, Buffer.from(await driver.takeScreenshot(), "base64"));
          },
          close: () => driver.get("about:blank"),
        };
      },
      async close() {
        await driver.quit();
        service.kill();
      },
    };
  },
};

module.exports = { chromium, firefox, webkit, DRIVER_LIMIT_MILLISECONDS };
