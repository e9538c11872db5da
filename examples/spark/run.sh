#!/usr/bin/env bash
# Converts the tree SRC to UTF-8 under DST with the Spark job, in Spark's
# local mode with two executor threads.  Builds what it needs first, each
# part only when a source is newer than what it made: libtkv (CMake), tkv.jar
# (Maven, installed in the local repository) and the job.  A second run over
# the same trees rebuilds nothing and converts only the files that changed.
# Usage: run.sh SRC DST
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 SRC DST" >&2
  exit 2
fi
src=$1
dst=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# Whether $1 exists and no file under the other paths is newer.
up_to_date() {
  local made=$1
  shift
  [ -e "$made" ] && [ -z "$(find "$@" -newer "$made" -print -quit)" ]
}

[ -f "$root/build/default/CMakeCache.txt" ] || (cd "$root" && cmake --preset default >/dev/null)
cmake --build "$root/build/default" --target tkv >/dev/null

# Stamps in target/ say when each part was last built: Maven leaves a jar or
# a class path it finds unchanged as it was, older than its sources.  (Only
# the library itself counts in build/: CMake rewrites its dependency files
# beside the objects on the build after a change.)  What Maven prints goes to
# stderr: stdout is the job's.
version=$(sed -n 's:.*<version>\(.*\)</version>.*:\1:p' "$root/java/pom.xml" | head -n 1)
installed="${MAVEN_REPOSITORY:-$HOME/.m2/repository}/pelkin/tkv/$version/tkv-$version.jar"
mkdir -p "$here/target"
if [ ! -e "$installed" ] ||
   ! up_to_date "$here/target/tkv-jar.stamp" "$root/java/pom.xml" "$root/java/src/main" \
     "$root"/build/default/lib/libtkv.so*; then
  mvn -B -q -Dstyle.color=never -f "$root/java/pom.xml" -DskipTests -Dtkv.native.skip=true install >&2
  touch "$here/target/tkv-jar.stamp"
fi
if ! up_to_date "$here/target/job.stamp" "$here/pom.xml" "$here/src/main" "$here/target/tkv-jar.stamp"; then
  mvn -B -q -Dstyle.color=never -f "$here/pom.xml" -DskipTests package dependency:build-classpath \
    -Dmdep.outputFile=target/classpath.txt >&2
  touch "$here/target/job.stamp"
fi

export SPARK_LOCAL_IP=127.0.0.1
# jvm.args: the module openings Spark needs on Java 17 and later.
exec java @"$here/jvm.args" -Dspark.master="local[2]" -Dspark.ui.enabled=false \
  -Dlog4j2.configurationFile="$here/log4j2.properties" -Dspark.driver.host=127.0.0.1 -Dspark.driver.bindAddress=127.0.0.1 \
  -cp "$here/target/tkv-spark-example.jar:$(cat "$here/target/classpath.txt")" \
  pelkin.tkv.spark.ConvertTree "$src" "$dst"
