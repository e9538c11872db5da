#!/usr/bin/env bash
# Converts the tree SRC to UTF-8 under DST with the Spark job, in Spark's
# local mode with two executor threads.  Builds what it needs first: libtkv
# and tkv.jar (CMake, then Maven), and the job.  Usage: run.sh SRC DST
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 SRC DST" >&2
  exit 2
fi
src=$(realpath "$1")
dst=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

mvn -B -q -f "$root/java/pom.xml" -DskipTests install
mvn -B -q -f "$here/pom.xml" package dependency:build-classpath -Dmdep.outputFile=target/classpath.txt

# What spark-submit would add for Java 17 and later.
jvm_opts=(
  -XX:+IgnoreUnrecognizedVMOptions
  --add-opens=java.base/java.lang=ALL-UNNAMED
  --add-opens=java.base/java.lang.invoke=ALL-UNNAMED
  --add-opens=java.base/java.lang.reflect=ALL-UNNAMED
  --add-opens=java.base/java.io=ALL-UNNAMED
  --add-opens=java.base/java.net=ALL-UNNAMED
  --add-opens=java.base/java.nio=ALL-UNNAMED
  --add-opens=java.base/java.util=ALL-UNNAMED
  --add-opens=java.base/java.util.concurrent=ALL-UNNAMED
  --add-opens=java.base/java.util.concurrent.atomic=ALL-UNNAMED
  --add-opens=java.base/jdk.internal.ref=ALL-UNNAMED
  --add-opens=java.base/sun.nio.ch=ALL-UNNAMED
  --add-opens=java.base/sun.nio.cs=ALL-UNNAMED
  --add-opens=java.base/sun.security.action=ALL-UNNAMED
  --add-opens=java.base/sun.util.calendar=ALL-UNNAMED
  -Djdk.reflect.useDirectMethodHandle=false
  -Dio.netty.tryReflectionSetAccessible=true
)
export SPARK_LOCAL_IP=127.0.0.1
exec java "${jvm_opts[@]}" -Dspark.master="local[2]" -Dspark.ui.enabled=false \
  -Dlog4j2.level=WARN -Dspark.driver.host=127.0.0.1 -Dspark.driver.bindAddress=127.0.0.1 \
  -cp "$here/target/tkv-spark-example.jar:$(cat "$here/target/classpath.txt")" \
  pelkin.tkv.spark.ConvertTree "$src" "$dst"
