## Graph-backed frames in ffmpeg's colours (its rgb24 decode, which OpenCV
## returns too), on every encoding of movex_colour_cases made at test time:
## 8- and 10-bit, 4:2:0, 4:2:2, 4:4:4, interlaced, DV, odd sizes, RGB
## coded as such, untagged (BT.601 limited range at any size) and tagged
## matrices and ranges, DNxHD in QuickTime. Each within mean 0.5 and 99th
## percentile 3 levels of ffmpeg's frames, with no channel biased by more
## than a quarter level; lossless encodings as close to their source
## frames as ffmpeg's own decode. info names the matrix and range applied,
## and the rotation a display matrix asks for while frames stay as stored.
function test_graph_colours ()
  frames = 3;
  cases = movex_colour_cases ();
  for n = 1:rows (cases)
    [file, size, options, matrix, range, lossless] = cases{n, :};
    movex_colour_make (file, size, options, frames);
    if (lossless)
      [ours, source, reference_source] = movex_colour_compare (file, frames, [file ".rgb"]);
      movex_expect ([source.mean <= reference_source.mean + 0.25, source.p99 <= reference_source.p99 + 1], [true true],
                    sprintf ("%s: against the source frames, mean %.2f p99 %g (ffmpeg's decode: %.2f, %g)", file,
                             source.mean, source.p99, reference_source.mean, reference_source.p99));
    else
      ours = movex_colour_compare (file, frames);
    endif
    movex_expect ([ours.mean <= 0.5, ours.p99 <= 3, all(abs (ours.bias) <= 0.25)], [true true true],
                  sprintf ("%s: against ffmpeg's rgb24, mean %.2f p99 %g bias %s", file, ours.mean, ours.p99,
                           mat2str (ours.bias, 2)));
    [h, info] = movexAttach (file);
    movexRelease (h);
    movex_expect ({info.colour_matrix, info.colour_range, info.rotation}, {matrix, range, 0}, [file ": info"]);
  endfor

  ## A display matrix turning the pictures (as a phone writes it): named in
  ## info, frames as stored.
  [h, info] = movexAttach ("h264-420.mp4");
  stored = movexGrab (h, 1);
  movexRelease (h);
  for degrees = [90 180 270]
    file = sprintf ("rotated-%d.mp4", degrees);
    copyfile ("h264-420.mp4", file);
    set_display_rotation (file, degrees);
    [h, info] = movexAttach (file);
    movex_expect ({info.rotation, info.width, info.height}, {degrees, 176, 144}, [file ": info"]);
    movex_expect (movexGrab (h, 1), stored, [file ": frame 1 as stored"]);
    movexRelease (h);
  endfor
endfunction

## Writes the matrix of FILE's (only) track header: turned DEGREES clockwise
## for display, as ffprobe reports "rotation=-DEGREES".
function set_display_rotation (file, degrees)
  bytes = movex_read_bytes (file);
  at = strfind (char (bytes.'), "tkhd");
  movex_expect (numel (at), 1, [file ": track headers"]);
  ## After the box type: version and flags, two times, track id, reserved,
  ## duration (version 0: 4 bytes each), 8 reserved, layer, group, volume
  ## and 2 reserved bytes.
  matrix = at + 4 + 24 + 16;
  c = round (cosd (degrees));
  s = round (sind (degrees));
  values = int32 ([c s 0 -s c 0 0 0 1] .* [65536 65536 1 65536 65536 1 1 1 2^30]);
  bytes(matrix + (0:35)) = typecast (swapbytes (values), "uint8");
  movex_write_bytes (file, bytes);
  [status, output] = system (sprintf ("ffprobe -v error -show_entries stream_side_data=rotation -of csv=p=0 '%s'", file));
  movex_expect (str2double (output), mod (-degrees + 180, 360) - 180, [file ": rotation as ffprobe reads it"]);
endfunction
