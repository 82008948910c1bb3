#!/usr/bin/env python3
"""Side-by-side render timing: runs render_bench of several builds (or one
build with another game folder) alternately, round after round, and prints
the median and minimum of the time to the complete picture and of the CPU
time of all threads. Alternating spreads a busy machine's noise evenly; the
difference of each variant to the first, taken round by round (the two runs
minutes apart at most) and summed up by its median and quartiles, also
cancels the machine's drift from one minute to the next.

  bench/render/compare.py [--rounds N] [--filter REGEX] [--min-time S] NAME=BUILD[:GAME_DIR] ...

e.g. compare.py old=../old/build new=build new-binary-old-content=build:../old/build/game
"""
import argparse, os, re, statistics, subprocess, sys

parser = argparse.ArgumentParser()
parser.add_argument('--rounds', type=int, default=5)
parser.add_argument('--filter', default='BM_RenderStep/1000/0')
parser.add_argument('--min-time', default='1.0')
parser.add_argument('variants', nargs='+')
args = parser.parse_args()

variants = []
for spec in args.variants:
    name, _, rest = spec.partition('=')
    build, _, game = rest.partition(':')
    binary = os.path.join(build, 'bench', 'render', 'render_bench')
    if not os.access(binary, os.X_OK):
        sys.exit(f'compare.py: no render_bench in {build} (configure it with -DKOVALMI_BENCH=ON)')
    env = dict(os.environ, SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER='dummy')
    if game:
        env['KOVALMI_BENCH_GAME_DIR'] = os.path.abspath(game)
    variants.append((name, binary, env))

results = {name: ([], []) for name, _, _ in variants}
per_round = {name: [] for name, _, _ in variants}  # picture time per round, None if no result
pattern = re.compile(r'real_time\s+([\d.]+) ms.*all_threads_cpu_ms=([\d.]+)')
for _ in range(args.rounds):
    for name, binary, env in variants:
        out = subprocess.run([binary, '--benchmark_filter=' + args.filter,
                              '--benchmark_min_time=' + args.min_time],
                             env=env, capture_output=True, text=True).stdout
        found = pattern.search(out)
        per_round[name].append(float(found.group(1)) if found else None)
        if found:
            results[name][0].append(float(found.group(1)))
            results[name][1].append(float(found.group(2)))

print(f'{args.filter}, {args.rounds} alternating rounds')
print(f'{"":24s} {"picture median":>15s} {"min":>6s} {"cpu median":>11s} {"min":>6s}')
for name, (wall, cpu) in results.items():
    if not wall:
        print(f'{name:24s} no result')
        continue
    print(f'{name:24s} {statistics.median(wall):12.1f} ms {min(wall):6.1f} '
          f'{statistics.median(cpu):8.1f} ms {min(cpu):6.1f}')

first = variants[0][0]
for name, _, _ in variants[1:]:
    diffs = sorted(b - a for a, b in zip(per_round[first], per_round[name])
                   if a is not None and b is not None)
    if len(diffs) < 4:
        continue
    q1, median, q3 = statistics.quantiles(diffs, n=4)
    print(f'{name} - {first}, round by round: median {median:+.1f} ms, '
          f'quartiles {q1:+.1f} .. {q3:+.1f} ms, {len(diffs)} rounds')
