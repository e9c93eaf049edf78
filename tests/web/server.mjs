// A small static server for the page's folder: its own files only, nothing outside it. As
// ordinary static hosts do, it tags each file with a validator (an ETag of its contents) and
// answers a request that names the current one with "304 Not Modified"; every answer is
// noted in `requests` (path, status, body bytes), so a test can count what a visit costs.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
};

// Serves dir on the port (0: any free one) of 127.0.0.1; resolves with the server and its URL.
export function serve(dir, port = 0, host = "127.0.0.1") {
  const root = resolve(dir);
  const requests = [];
  const server = createServer(async (request, response) => {
    let path = request.url;
    try {
      path = decodeURIComponent(new URL(request.url, "http://x").pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error("outside");
      if ((await stat(file)).isDirectory()) file = join(file, "index.html");
      const body = await readFile(file);
      const tag = `"${createHash("sha256").update(body).digest("base64url").slice(0, 22)}"`;
      const headers = { "Content-Type": kTypes[extname(file)] || "application/octet-stream",
                        "Cache-Control": "no-cache", "ETag": tag };
      if ((request.headers["if-none-match"] ?? "").split(/\s*,\s*/).includes(tag)) {
        response.writeHead(304, headers);
        response.end();
        requests.push({ path, status: 304, bytes: 0 });
        return;
      }
      response.writeHead(200, headers);
      response.end(request.method === "HEAD" ? undefined : body);
      requests.push({ path, status: 200, bytes: request.method === "HEAD" ? 0 : body.length });
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
      requests.push({ path, status: 404, bytes: 0 });
    }
  });
  return new Promise((done, failed) => {
    server.once("error", failed);
    server.listen(port, host, () => done({ server, requests, url: `http://${host === "0.0.0.0" ? "localhost" : host}:${server.address().port}/` }));
  });
}

// node server.mjs DIR [PORT [HOST]]: serves until stopped. HOST 0.0.0.0 serves the local
// network too; its addresses are listed.
if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir = ".", port = "8080", host = "127.0.0.1"] = process.argv.slice(2);
  try {
    const { server, url } = await serve(dir, Number(port), host);
    console.log(`Korvane is served at ${url.replace("127.0.0.1", "localhost")} (Ctrl+C stops it)`);
    if (host === "0.0.0.0") {
      const { networkInterfaces } = await import("node:os");
      const addresses = Object.values(networkInterfaces()).flat()
        .filter((a) => a && a.family === "IPv4" && !a.internal).map((a) => `http://${a.address}:${server.address().port}/`);
      console.log(`and on the local network at ${addresses.join(", ") || "(no network address found)"}`);
      console.log("(plain http to another address plays, but installing as an app and offline play need a secure origin:");
      console.log(" localhost, or a real web host with https)");
    }
  } catch (error) {
    console.error(error.code === "EADDRINUSE" ? `port ${port} is taken: give another, as in tools/dev web 8081`
                                              : `cannot serve on port ${port}: ${error.message}`);
    process.exit(1);
  }
}
