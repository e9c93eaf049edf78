// A small static server for the page's folder: its own files only, nothing outside it.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Serves dir on the port (0: any free one) of 127.0.0.1; resolves with the server and its URL.
export function serve(dir, port = 0, host = "127.0.0.1") {
  const root = resolve(dir);
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error("outside");
      if ((await stat(file)).isDirectory()) file = join(file, "index.html");
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": kTypes[extname(file)] || "application/octet-stream",
                                "Cache-Control": "no-store" });
      response.end(request.method === "HEAD" ? undefined : body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
    }
  });
  return new Promise((done, failed) => {
    server.once("error", failed);
    server.listen(port, host, () => done({ server, url: `http://${host === "0.0.0.0" ? "localhost" : host}:${server.address().port}/` }));
  });
}

// node server.mjs DIR [PORT]: serves until stopped.
if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir = ".", port = "8080"] = process.argv.slice(2);
  try {
    const { url } = await serve(dir, Number(port), "127.0.0.1");
    console.log(`Korvane is served at ${url.replace("127.0.0.1", "localhost")} (Ctrl+C stops it)`);
  } catch (error) {
    console.error(error.code === "EADDRINUSE" ? `port ${port} is taken: give another, as in tools/dev web 8081`
                                              : `cannot serve on port ${port}: ${error.message}`);
    process.exit(1);
  }
}
