// Build steps of the browser page, run by the web build with the system's node.
//   node tools/webpage.mjs maskable IN.png OUT.png SIZE COLOUR
//       OUT: a SIZE x SIZE opaque icon of COLOUR (#rrggbb) with the RGBA icon IN centred on
//       it, for launchers that cut icons to their own shape.
//   node tools/webpage.mjs worker DIR TEMPLATE
//       DIR/sw.js from TEMPLATE: the list of every file in DIR (sw.js aside) and a build name
//       made from their contents, so each build's files go in a cache of their own. sw.js is
//       written only when it changes.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { deflateSync, inflateSync } from "node:zlib";

const kSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function fail(text) {
  console.error(`webpage: ${text}`);
  process.exit(1);
}

// ---- PNG, only as far as the icons need: 8-bit RGBA, not interlaced ----

function readRgba(file) {
  const bytes = readFileSync(file);
  if (!bytes.subarray(0, 8).equals(kSignature)) fail(`${file} is not a PNG`);
  let width = 0, height = 0;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) fail(`${file} is not 8-bit RGBA without interlace`);
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  if (raw.length !== height * (stride + 1)) fail(`${file}: the image data is ${raw.length} bytes`);
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= 4 ? out[i - 4] : 0, b = above[i], c = i >= 4 ? above[i - 4] : 0;
      let predicted;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: fail(`${file}: unknown filter ${filter}`);
      }
      out[i] = (line[i] + predicted) & 0xff;
    }
  }
  return { width, height, pixels };
}

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = kCrcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// An opaque 8-bit RGB PNG.
function rgbPng(width, height, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([kSignature, chunk("IHDR", header), chunk("IDAT", deflateSync(raw, { level: 9 })),
                        chunk("IEND", Buffer.alloc(0))]);
}

function maskable(input, output, sizeText, colour) {
  const size = Number(sizeText);
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour ?? "");
  if (!Number.isInteger(size) || size < 16 || !match) fail("usage: maskable IN.png OUT.png SIZE #rrggbb");
  const back = match.slice(1).map((hex) => parseInt(hex, 16));
  const icon = readRgba(input);
  if (icon.width > size || icon.height > size) fail(`${input} is larger than ${size}`);
  const left = Math.floor((size - icon.width) / 2), top = Math.floor((size - icon.height) / 2);
  const rgb = Buffer.alloc(size * size * 3);
  for (let i = 0; i < size * size; i++) rgb.set(back, i * 3);
  for (let y = 0; y < icon.height; y++) {
    for (let x = 0; x < icon.width; x++) {
      const from = (y * icon.width + x) * 4, to = ((top + y) * size + left + x) * 3;
      const alpha = icon.pixels[from + 3];
      for (let c = 0; c < 3; c++) {
        rgb[to + c] = Math.round((icon.pixels[from + c] * alpha + back[c] * (255 - alpha)) / 255);
      }
    }
  }
  writeFileSync(output, rgbPng(size, size, rgb));
}

// ---- The service worker's file list ----

function worker(dir, template) {
  const names = readdirSync(dir).filter((name) => name !== "sw.js" && statSync(join(dir, name)).isFile()).sort();
  if (!names.includes("index.html")) fail(`${dir} has no index.html`);
  const hash = createHash("sha256").update(readFileSync(template)).update("\0");
  for (const name of names) hash.update(name).update("\0").update(readFileSync(join(dir, name))).update("\0");
  const build = hash.digest("hex").slice(0, 16);
  // The page is kept once, as "./" (the worker serves "index.html" from it).
  const files = ["./", ...names.filter((name) => name !== "index.html")];
  let text = readFileSync(template, "utf8");
  if (!text.includes('"@BUILD@"') || !text.includes('["@FILES@"]')) fail(`${template} lacks "@BUILD@" or ["@FILES@"]`);
  text = text.replace('"@BUILD@"', JSON.stringify(build))
             .replace('["@FILES@"]', "[\n  " + files.map((name) => JSON.stringify(name)).join(",\n  ") + ",\n]");
  const out = join(dir, "sw.js");
  if (!existsSync(out) || readFileSync(out, "utf8") !== text) writeFileSync(out, text);
  console.log(`sw.js: build ${build}, ${files.length} files`);
}

const [command, ...rest] = process.argv.slice(2);
if (command === "maskable" && rest.length === 4) maskable(...rest);
else if (command === "worker" && rest.length === 2) worker(...rest);
else fail("usage: webpage.mjs maskable IN.png OUT.png SIZE #rrggbb | worker DIR TEMPLATE");
